import { motion } from 'motion/react';
import { instant, standardSpring, useReducedMotionFlag } from '../lib/motion';

/** The accent pill behind the chosen entry of a row of choices; it glides between entries when the choice changes. */
export function AccentPill({ layoutId, className }: { layoutId: string; className: string }) {
  const reduced = useReducedMotionFlag();
  return (
    <motion.span
      layoutId={layoutId}
      data-accent-pill
      className={`quarn-accent-pill pointer-events-none absolute inset-0 ${className}`}
      transition={reduced ? instant : standardSpring}
    />
  );
}
