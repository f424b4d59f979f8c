// Asks before an instance leaves the library, and whether its folder goes with it; a refused
// deletion says why inside the dialog.
import { Loader2, Trash2 } from 'lucide-react';
import type { Instance } from '../../api/types';
import { ErrorBox } from '../../components/ErrorBox';
import { LAYER } from '../../components/layers';
import { Modal } from '../../components/Modal';

interface DeleteInstanceDialogProps {
  instance: Instance | null;
  deleteFiles: boolean;
  busy: boolean;
  error: string;
  onDeleteFilesChange: (deleteFiles: boolean) => void;
  onConfirm: () => void;
  onClose: () => void;
}

export function DeleteInstanceDialog({ instance, deleteFiles, busy, error, onDeleteFilesChange, onConfirm, onClose }: DeleteInstanceDialogProps) {
  return (
    <Modal open={instance !== null} title="Eliminar instancia" subtitle={instance?.name} layer={LAYER.confirmation} onClose={onClose}>
      {instance && (
        <div className="flex flex-col gap-4 px-5 pb-5 pt-4">
          <p className="text-[13px] leading-relaxed text-fg">
            ¿Seguro que quieres quitar «<strong className="break-words font-semibold text-ink">{instance.name}</strong>» de tu biblioteca?
          </p>
          <label
            className={`flex cursor-pointer items-start gap-3 rounded-xl border p-3.5 transition-colors ${
              deleteFiles ? 'border-error/40 bg-error/[0.07]' : 'border-line bg-inset hover:border-tint/[0.16]'
            }`}
          >
            <input
              type="checkbox"
              checked={deleteFiles}
              onChange={(e) => onDeleteFilesChange(e.target.checked)}
              className="mt-0.5 h-4 w-4 shrink-0 cursor-pointer accent-rose-600"
            />
            <span className="text-xs leading-relaxed text-soft">
              Eliminar también la carpeta completa en disco (mundos, mods y configuraciones). Si lo dejas desmarcado, tus archivos se conservan.
            </span>
          </label>
          <ErrorBox text={error} />
          <div className="flex justify-end gap-2 pt-1">
            <button type="button" className="sk-btn-secondary" onClick={onClose}>
              Cancelar
            </button>
            <button
              type="button"
              data-confirm-delete
              disabled={busy}
              onClick={onConfirm}
              className="inline-flex items-center justify-center gap-2 rounded-xl bg-rose-600 px-4 py-2 text-xs font-semibold text-white shadow-[0_8px_20px_-8px_rgba(225,29,72,0.6)] transition hover:bg-rose-700 active:scale-[0.98] disabled:cursor-not-allowed disabled:opacity-50"
            >
              {busy ? <Loader2 size={14} className="animate-spin" /> : <Trash2 size={14} />}
              Eliminar
            </button>
          </div>
        </div>
      )}
    </Modal>
  );
}
