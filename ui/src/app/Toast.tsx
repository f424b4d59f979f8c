// The one toast, at the bottom right. While the console drawer is open it sits beside the
// drawer instead, so that it never covers the newest console line. Errors carry the
// theme's error colour and icon.
import { AnimatePresence, motion } from 'motion/react';
import { AlertCircle } from 'lucide-react';
import { LAYER } from '../components/layers';
import { useReducedMotionFlag } from '../lib/motion';
import type { ToastState } from './hooks/useToast';

const AT_CORNER = { right: 16, maxWidth: 448 };
// The console drawer is 580 px wide, at most 94 % of the window.
const BESIDE_DRAWER = { right: 'calc(min(580px, 94vw) + 16px)', maxWidth: 'min(448px, calc(100vw - min(580px, 94vw) - 32px))' };

interface ToastProps {
  toast: ToastState | null;
  besideDrawer: boolean;
  onClose: () => void;
}

export function Toast({ toast, besideDrawer, onClose }: ToastProps) {
  const reduced = useReducedMotionFlag();
  const error = toast?.kind === 'error';
  return (
    <div
      role="status"
      aria-live="polite"
      className={`pointer-events-none fixed bottom-4 ${LAYER.toast} flex justify-end`}
      style={besideDrawer ? BESIDE_DRAWER : AT_CORNER}
    >
      <AnimatePresence>
        {toast && (
          <motion.div
            key="toast"
            data-toast={toast.kind}
            data-toast-serial={toast.serial}
            initial={reduced ? { opacity: 0 } : { opacity: 0, y: 12, scale: 0.98 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={reduced ? { opacity: 0, transition: { duration: 0 } } : { opacity: 0, y: 8, transition: { duration: 0.14 } }}
            className={`pointer-events-auto flex items-start gap-3 rounded-2xl border bg-surface py-3 pl-4 pr-2.5 text-[13px] text-fg shadow-[0_18px_50px_-18px_rgba(0,0,0,0.6)] ${
              error ? 'border-error/50' : 'border-accent/40'
            }`}
          >
            {error ? (
              <AlertCircle size={16} className="mt-px shrink-0 text-error" aria-hidden="true" />
            ) : (
              <span className="quarn-accent-bg mt-1.5 h-2 w-2 shrink-0 rounded-full" />
            )}
            <span className="min-w-0 flex-1 break-words leading-snug" data-toast-text>
              {toast.text}
            </span>
            <button
              type="button"
              aria-label="Cerrar aviso"
              onClick={onClose}
              className="shrink-0 rounded-md px-1.5 text-muted transition-colors hover:bg-tint/[0.07] hover:text-ink"
            >
              ✕
            </button>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
