import { motion } from 'motion/react';
import { instant, standardSpring, useReducedMotionFlag } from '../lib/motion';

interface SwitchProps {
  on: boolean;
  onChange: (next: boolean) => void;
  label: string;
  disabled?: boolean;
}

export function Switch({ on, onChange, label, disabled = false }: SwitchProps) {
  const reduced = useReducedMotionFlag();
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      disabled={disabled}
      onClick={() => {
        if (!disabled) onChange(!on);
      }}
      className={`relative inline-flex h-5 w-9 shrink-0 items-center rounded-full transition-colors ${
        on ? 'quarn-accent-bg' : 'bg-tint/[0.18]'
      } ${disabled ? 'cursor-not-allowed opacity-40' : 'cursor-pointer'}`}
    >
      <motion.span
        className="absolute left-0.5 top-0.5 h-4 w-4 rounded-full bg-white shadow"
        initial={false}
        animate={{ x: on ? 16 : 0 }}
        transition={reduced ? instant : standardSpring}
      />
    </button>
  );
}
