// Stand-ins for the dialogs and the friends drawer whose own views come later: the frame
// opens and closes as the real one will, and says the function is not available yet.
import { AnimatePresence, motion } from 'motion/react';
import { Hourglass, X } from 'lucide-react';
import { Modal } from '../components/Modal';
import { presets, useReducedMotionFlag } from '../lib/motion';
import { useEscapeKey } from '../lib/useEscapeKey';

const NOT_YET = 'Esta función aún no está disponible en esta versión de Quarn Launcher.';

interface PendingProps {
  open: boolean;
  title: string;
  subtitle?: string;
  message?: string;
  onClose: () => void;
}

export function PendingDialog({ open, title, subtitle, message, onClose }: PendingProps) {
  return (
    <Modal open={open} title={title} subtitle={subtitle} onClose={onClose}>
      <div className="flex flex-col gap-4 px-5 py-5">
        {message && <p className="text-[13px] leading-relaxed text-slate-200">{message}</p>}
        <div className="flex items-center gap-3 rounded-xl border border-white/[0.06] bg-[#0F1218] px-3.5 py-3 text-xs text-slate-400">
          <Hourglass size={15} className="shrink-0 text-slate-500" />
          {NOT_YET}
        </div>
        <div className="flex justify-end">
          <button type="button" className="sk-btn-secondary" onClick={onClose}>
            Cerrar
          </button>
        </div>
      </div>
    </Modal>
  );
}

export function PendingDrawer({ open, title, onClose }: PendingProps) {
  const reduced = useReducedMotionFlag();
  useEscapeKey(open, onClose);
  const panel = reduced ? presets.instantaneous : presets.drawer;
  return (
    <AnimatePresence>
      {open && (
        <motion.div
          key="drawer"
          className="fixed inset-x-0 bottom-0 top-12 z-30 bg-black/55"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          onMouseDown={(e) => {
            if (e.target === e.currentTarget) onClose();
          }}
        >
          <motion.aside
            aria-label={title}
            className="absolute bottom-0 right-0 top-0 flex w-[380px] max-w-[94vw] flex-col border-l border-white/[0.08] bg-[#13161D]/95 backdrop-blur-2xl"
            initial={panel.initial}
            animate={panel.animate}
            exit={panel.exit}
          >
            <div className="flex items-center gap-3 border-b border-white/[0.06] px-5 py-4">
              <h2 className="flex-1 truncate text-[15px] font-semibold text-white">{title}</h2>
              <button
                type="button"
                aria-label="Cerrar"
                onClick={onClose}
                className="rounded-lg p-1.5 text-slate-400 transition-colors hover:bg-white/[0.06] hover:text-white"
              >
                <X size={16} />
              </button>
            </div>
            <p className="px-5 py-5 text-xs text-slate-400">{NOT_YET}</p>
          </motion.aside>
        </motion.div>
      )}
    </AnimatePresence>
  );
}
