// A text field for searching, with the magnifier inside its left edge and, optionally, what
// lies inside its right edge (a button that clears it). The input takes every usual property
// (its classes give its padding and look).
import type { ComponentProps, ReactNode } from 'react';
import { Search } from 'lucide-react';

interface SearchFieldProps extends ComponentProps<'input'> {
  /** Classes of the wrapper (its place in the layout). */
  wrapperClassName?: string;
  iconSize?: number;
  /** Classes of the magnifier: its inset from the left and its tone. */
  iconClassName?: string;
  children?: ReactNode;
}

export function SearchField({ wrapperClassName = '', iconSize = 15, iconClassName = 'left-3.5 text-subtle', children, ...input }: SearchFieldProps) {
  return (
    <label className={`relative ${wrapperClassName}`}>
      <Search size={iconSize} className={`pointer-events-none absolute top-1/2 -translate-y-1/2 ${iconClassName}`} aria-hidden="true" />
      <input {...input} />
      {children}
    </label>
  );
}
