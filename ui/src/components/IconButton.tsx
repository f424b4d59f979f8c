// A square button that shows only an icon; its label names it for assistive technology.
import type { ButtonHTMLAttributes, Ref } from 'react';

interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  label: string;
  /** "danger" turns red under the pointer (the window's close button). */
  tone?: 'plain' | 'danger';
  ref?: Ref<HTMLButtonElement>;
}

export function IconButton({ label, tone = 'plain', className = 'h-8 w-8', type = 'button', ...rest }: IconButtonProps) {
  const hover = tone === 'danger' ? 'hover:bg-rose-600 hover:text-white' : 'hover:bg-tint/[0.07] hover:text-ink';
  return (
    <button
      type={type}
      aria-label={label}
      className={`flex shrink-0 items-center justify-center rounded-lg text-muted transition-colors ${hover} disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-transparent disabled:hover:text-muted ${className}`}
      {...rest}
    />
  );
}
