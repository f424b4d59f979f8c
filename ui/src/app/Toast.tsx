import { AnimatePresence, motion } from 'motion/react';
import { useReducedMotionFlag } from '../lib/motion';

export function Toast({ toast, onClose }: { toast: { text: string; serial: number } | null; onClose: () => void }) {
  const reduced = useReducedMotionFlag();
  return (
    <div role="status" aria-live="polite" className="pointer-events-none fixed bottom-4 right-4 z-[80] flex max-w-md justify-end">
      <AnimatePresence>
        {toast && (
          <motion.div
            key="toast"
            data-toast
            initial={reduced ? { opacity: 0 } : { opacity: 0, y: 12, scale: 0.98 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={reduced ? { opacity: 0, transition: { duration: 0 } } : { opacity: 0, y: 8, transition: { duration: 0.14 } }}
            className="pointer-events-auto flex items-start gap-3 rounded-2xl border bg-[#13161D]/95 py-3 pl-4 pr-2.5 text-[13px] text-slate-100 shadow-[0_18px_50px_-18px_rgba(0,0,0,0.85)] backdrop-blur-xl"
            style={{ borderColor: 'rgba(var(--quarn-accent-rgb), 0.4)' }}
          >
            <span className="quarn-accent-bg mt-1.5 h-2 w-2 shrink-0 rounded-full" />
            <span className="min-w-0 flex-1 break-words leading-snug" data-toast-text>
              {toast.text}
            </span>
            <button
              type="button"
              aria-label="Cerrar aviso"
              onClick={onClose}
              className="shrink-0 rounded-md px-1.5 text-slate-400 transition-colors hover:bg-white/[0.06] hover:text-white"
            >
              ✕
            </button>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
