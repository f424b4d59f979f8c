// A square button that shows only an icon; its label names it for assistive technology.
import type { ButtonHTMLAttributes, Ref } from 'react';

// Colours of the tones: "plain" lights up under the pointer, "danger" turns red (the
// window's close button); a caller with colours of its own passes them as `colours`.
const TONES = {
  plain: 'text-muted hover:bg-tint/[0.07] hover:text-ink disabled:hover:bg-transparent disabled:hover:text-muted',
  danger: 'text-muted hover:bg-rose-600 hover:text-white',
};

interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  label: string;
  tone?: keyof typeof TONES;
  colours?: string;
  ref?: Ref<HTMLButtonElement>;
}

export function IconButton({ label, tone = 'plain', colours, className = 'h-8 w-8', type = 'button', ...rest }: IconButtonProps) {
  return (
    <button
      type={type}
      aria-label={label}
      className={`flex shrink-0 items-center justify-center rounded-lg transition-colors disabled:cursor-not-allowed disabled:opacity-40 ${colours ?? TONES[tone]} ${className}`}
      {...rest}
    />
  );
}
