// A native selector drawn like the text fields, with its own arrow.
import { ChevronDown } from 'lucide-react';
import type { ReactNode } from 'react';

export function Select({ label, value, onChange, children }: { label: string; value: string; onChange: (v: string) => void; children: ReactNode }) {
  return (
    <span className="relative inline-flex">
      <select
        aria-label={label}
        title={label}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className="sk-input !w-auto cursor-pointer appearance-none !py-2 !pl-3.5 !pr-9 !text-[12px] font-medium"
      >
        {children}
      </select>
      <ChevronDown size={14} className="pointer-events-none absolute right-3 top-1/2 -translate-y-1/2 text-muted" />
    </span>
  );
}
