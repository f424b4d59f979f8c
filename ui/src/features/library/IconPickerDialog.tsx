// Changes an instance's icon: an image of the user's own, or one of the eight blocks.
import { ImagePlus, Loader2 } from 'lucide-react';
import type { Instance } from '../../api/types';
import { BlockPicker } from '../../components/BlockPicker';
import { Modal } from '../../components/Modal';
import { useShell } from '../../lib/shellContext';
import { useDialogSession, type DialogSession } from '../../lib/useDialogSession';
import { imageUpdatedText, useIconChange } from '../../lib/useIconChange';
import { useRequest } from '../../lib/useRequest';

interface IconPickerProps {
  instance: Instance | null;
  onUpdated: (instance: Instance) => void;
  onClose: () => void;
}

// Every way of closing is refused while a request runs.
export function IconPickerDialog({ instance, onClose, ...rest }: IconPickerProps) {
  const session = useDialogSession(instance?.id ?? null);
  return (
    <Modal open={instance !== null} title="Icono de instancia" subtitle={instance?.name} onClose={() => !session.busy && onClose()}>
      {instance && <IconPicker key={session.id} instance={instance} session={session} onClose={onClose} {...rest} />}
    </Modal>
  );
}

interface IconPickerBodyProps extends IconPickerProps {
  instance: Instance;
  session: DialogSession;
}

function IconPicker({ instance, session, onUpdated, onClose }: IconPickerBodyProps) {
  const { notify } = useShell();
  const request = useRequest(session);
  const { busy } = request;
  // The new record goes to the library, the dialog closes, and the toast says what changed;
  // a failure is toasted.
  const finish = (message: (i: Instance) => string) => ({
    done: (updated: Instance, shown: boolean) => {
      onUpdated(updated);
      if (shown) onClose();
      notify(message(updated));
    },
    failed: (text: string) => notify(text, 'error'),
  });
  const icon = useIconChange(instance.id, request, {
    image: finish(imageUpdatedText),
    block: finish((i) => `Icono de «${i.name}» actualizado.`),
  });

  return (
    <div className="flex flex-col gap-5 px-5 pb-5 pt-4" aria-busy={busy}>
      <button type="button" onClick={icon.chooseImage} disabled={busy} className="sk-btn-secondary h-11 w-full">
        {busy ? <Loader2 size={15} className="animate-spin" /> : <ImagePlus size={15} />}
        Subir imagen personalizada (.png / .jpg / .webp)
      </button>
      <div>
        <p className="mb-2.5 text-[11px] font-semibold uppercase tracking-[0.12em] text-subtle">O elegir un bloque 3D predeterminado</p>
        <BlockPicker selected={instance.iconDataUrl ? null : instance.icon} onPick={icon.chooseBlock} disabled={busy} size={42} />
      </div>
    </div>
  );
}
