// A drop-down selector in the look of the text fields, with its own chevron.
import { ChevronDown } from 'lucide-react';
import type { SelectHTMLAttributes } from 'react';

interface SelectFieldProps extends SelectHTMLAttributes<HTMLSelectElement> {
  /** Classes of the wrapper (its width). */
  wrapperClassName?: string;
}

export function SelectField({ wrapperClassName = '', className = '', children, ...rest }: SelectFieldProps) {
  return (
    <span className={`relative inline-flex min-w-0 ${wrapperClassName}`}>
      <select
        className={`sk-input cursor-pointer appearance-none truncate !py-1.5 !pl-3 !pr-8 !text-xs disabled:cursor-not-allowed disabled:opacity-50 ${className}`}
        {...rest}
      >
        {children}
      </select>
      <ChevronDown size={14} className="pointer-events-none absolute right-2.5 top-1/2 -translate-y-1/2 text-muted" aria-hidden="true" />
    </span>
  );
}
