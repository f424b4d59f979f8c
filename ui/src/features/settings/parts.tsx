// Building blocks of the settings sections: a titled group, a row with a switch, and an
// information panel.
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { Switch } from '../../components/Switch';

export function Group({ title, description, aside, children }: { title: string; description?: string; aside?: ReactNode; children?: ReactNode }) {
  return (
    <section className="flex flex-col gap-3">
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h4 className="text-[13px] font-semibold text-ink">{title}</h4>
          {description && <p className="mt-0.5 text-xs text-muted">{description}</p>}
        </div>
        {aside}
      </div>
      {children}
    </section>
  );
}

export function SwitchRow({ title, description, on, onChange }: { title: string; description: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="flex items-center justify-between gap-4 rounded-xl border border-line bg-inset/50 px-4 py-3">
      <div className="min-w-0">
        <p className="text-[13px] font-medium text-fg">{title}</p>
        <p className="mt-0.5 text-xs text-muted">{description}</p>
      </div>
      <Switch on={on} onChange={onChange} label={title} />
    </div>
  );
}

export function InfoPanel({ icon: Icon, title, children }: { icon: LucideIcon; title: string; children: ReactNode }) {
  return (
    <div className="flex gap-3.5 rounded-xl border border-line bg-inset/50 p-4">
      <span className="quarn-accent-soft quarn-accent-text flex h-9 w-9 shrink-0 items-center justify-center rounded-xl">
        <Icon size={17} aria-hidden="true" />
      </span>
      <div className="min-w-0 text-xs leading-relaxed text-soft">
        <p className="mb-1 text-[13px] font-semibold text-ink">{title}</p>
        {children}
      </div>
    </div>
  );
}

/** A path or file name inside a sentence. */
export function Path({ children }: { children: ReactNode }) {
  return <code className="rounded-md bg-tint/[0.07] px-1.5 py-px font-mono text-[11px] text-fg">{children}</code>;
}
