// The frame of the drawers: a panel that slides in from the right edge over the views,
// below the title bar, on a dimmed backdrop. It closes by Escape or a press on the backdrop
// itself, takes the keyboard focus while open and gives it back when it closes.
import { useRef, type ReactNode } from 'react';
import { motion } from 'motion/react';
import { presets, useReducedMotionFlag } from '../lib/motion';
import { useEscapeKey } from '../lib/useEscapeKey';
import { useFocusTrap } from '../lib/useFocusTrap';
import { useLeaving } from '../lib/useLeaving';

interface DrawerProps {
  open: boolean;
  label: string;
  /** Tailwind width classes of the panel. */
  width: string;
  /** Stacking class from `LAYER` (./layers.ts). */
  layer: string;
  onClose: () => void;
  children: ReactNode;
}

export function Drawer({ open, ...rest }: DrawerProps) {
  const reduced = useReducedMotionFlag();
  const { shown, leaving } = useLeaving(open, reduced ? 0 : 0.18);
  return shown ? <DrawerFrame leaving={leaving} {...rest} /> : null;
}

type FrameProps = Omit<DrawerProps, 'open'> & { leaving: boolean };

function DrawerFrame({ label, width, layer, onClose, children, leaving }: FrameProps) {
  const reduced = useReducedMotionFlag();
  const panelRef = useRef<HTMLElement>(null);
  useEscapeKey(!leaving, onClose);
  useFocusTrap(panelRef, !leaving);
  const panel = reduced ? presets.instantaneous : presets.drawer;
  const fade = { duration: reduced ? 0 : 0.18 };
  return (
    <motion.div
      className={`fixed inset-x-0 bottom-0 top-12 bg-black/55 backdrop-blur-[2px] ${layer} ${leaving ? 'pointer-events-none' : ''}`}
      initial={{ opacity: 0 }}
      animate={{ opacity: leaving ? 0 : 1, transition: fade }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      data-drawer-backdrop
    >
      <motion.aside
        ref={panelRef}
        tabIndex={-1}
        aria-label={label}
        className={`absolute bottom-0 right-0 top-0 flex max-w-[94vw] select-none flex-col border-l border-line bg-surface/95 text-fg shadow-[-24px_0_60px_-24px_rgba(0,0,0,0.8)] outline-none backdrop-blur-2xl ${width}`}
        initial={panel.initial}
        animate={leaving ? panel.exit : panel.animate}
      >
        {children}
      </motion.aside>
    </motion.div>
  );
}
