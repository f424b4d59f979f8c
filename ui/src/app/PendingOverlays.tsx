// Stand-ins for the dialogs and the friends drawer whose own views come later: the frame
// opens and closes as the real one will, and says the function is not available yet.
import { Hourglass, X } from 'lucide-react';
import { Drawer } from '../components/Drawer';
import { IconButton } from '../components/IconButton';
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

export function PendingDrawer({ open, title, onClose }: PendingProps) {
  return (
    <Drawer open={open} label={title} width="w-[380px]" layer="z-[45]" onClose={onClose}>
      <div className="flex items-center gap-3 border-b border-divider px-5 py-4">
        <h2 className="flex-1 truncate text-[15px] font-semibold text-ink">{title}</h2>
        <IconButton label="Cerrar" onClick={onClose}>
          <X size={16} />
        </IconButton>
      </div>
      <p className="px-5 py-5 text-xs text-muted">{NOT_YET}</p>
    </Drawer>
  );
}
