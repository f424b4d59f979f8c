// Labels and hints of the instance dialogs' fields.
import type { ReactNode } from 'react';

export function FieldLabel({ htmlFor, children, aside }: { htmlFor?: string; children: ReactNode; aside?: ReactNode }) {
  return (
    <div className="mb-1.5 flex min-h-[20px] items-center justify-between gap-3">
      <label htmlFor={htmlFor} className="text-xs font-semibold text-soft">
        {children}
      </label>
      {aside}
    </div>
  );
}

export function Hint({ children }: { children: ReactNode }) {
  return <p className="mt-1.5 text-[11px] leading-relaxed text-subtle">{children}</p>;
}
