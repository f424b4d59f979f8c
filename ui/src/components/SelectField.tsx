// A drop-down selector in the look of the text fields, with its own chevron. Its padding and
// type size are the compact ones of the filter bars unless `fit` gives others.
import { ChevronDown } from 'lucide-react';
import type { SelectHTMLAttributes } from 'react';

interface SelectFieldProps extends SelectHTMLAttributes<HTMLSelectElement> {
  /** Classes of the wrapper (its width). */
  wrapperClassName?: string;
  /** The field's padding and type size. */
  fit?: string;
  /** Classes of the chevron: its inset from the right and its tone. */
  chevronClassName?: string;
}

const COMPACT = 'truncate !py-1.5 !pl-3 !pr-8 !text-xs';

export function SelectField({
  wrapperClassName = '',
  fit = COMPACT,
  chevronClassName = 'right-2.5 text-muted',
  className = '',
  children,
  ...rest
}: SelectFieldProps) {
  return (
    <span className={`relative inline-flex min-w-0 ${wrapperClassName}`}>
      <select className={`sk-input cursor-pointer appearance-none ${fit} disabled:cursor-not-allowed disabled:opacity-50 ${className}`} {...rest}>
        {children}
      </select>
      <ChevronDown size={14} className={`pointer-events-none absolute top-1/2 -translate-y-1/2 ${chevronClassName}`} aria-hidden="true" />
    </span>
  );
}
