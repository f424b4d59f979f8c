// The dimmed layer a dialog or the picture viewer sits on. It covers the whole window, title
// bar included, so nothing behind it takes a click while it is open; it fades in and out
// (at once under reduced motion) and takes no input while it fades out. A mouse press on the
// layer itself, not on what it holds, goes to `onPress`.
import type { ReactNode } from 'react';
import { motion } from 'motion/react';
import { useReducedMotionFlag } from '../lib/motion';
import { LAYER } from './layers';

interface BackdropProps {
  leaving: boolean;
  /** Stacking class from `LAYER`; the dialogs' layer unless given. */
  layer?: string;
  /** Tone and extra classes of the layer. */
  className: string;
  label?: string;
  labelledBy?: string;
  onPress: () => void;
  children: ReactNode;
  [data: `data-${string}`]: string | boolean | undefined;
}

export function Backdrop({ leaving, layer = LAYER.dialog, className, label, labelledBy, onPress, children, ...data }: BackdropProps) {
  const reduced = useReducedMotionFlag();
  return (
    <motion.div
      {...data}
      role="dialog"
      aria-modal="true"
      aria-label={label}
      aria-labelledby={labelledBy}
      className={`fixed inset-0 flex items-center justify-center p-4 backdrop-blur-md ${layer} ${className} ${leaving ? 'pointer-events-none' : ''}`}
      initial={{ opacity: 0 }}
      animate={
        leaving
          ? { opacity: 0, transition: { duration: reduced ? 0 : 0.14 } }
          : { opacity: 1, transition: { duration: reduced ? 0 : 0.16 } }
      }
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onPress();
      }}
    >
      {children}
    </motion.div>
  );
}
