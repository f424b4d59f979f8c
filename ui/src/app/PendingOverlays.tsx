// Stand-ins for the dialogs whose own views come later: the frame opens and closes as the
// real one will, and says the function is not available yet.
import { Hourglass } from 'lucide-react';
import { Modal } from '../components/Modal';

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
        {message && <p className="text-[13px] leading-relaxed text-fg">{message}</p>}
        <div className="flex items-center gap-3 rounded-xl border border-line bg-inset px-3.5 py-3 text-xs text-muted">
          <Hourglass size={15} className="shrink-0" />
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
