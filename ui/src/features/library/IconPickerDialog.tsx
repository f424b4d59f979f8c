// Changes an instance's icon: an image of the user's own, or one of the eight blocks.
import { useState } from 'react';
import { ImagePlus, Loader2 } from 'lucide-react';
import { api, errorText } from '../../api/client';
import type { Instance } from '../../api/types';
import { BlockPicker } from '../../components/BlockPicker';
import { Modal } from '../../components/Modal';
import { pickOneFile } from '../../shell';
import { INSTANCE_IMAGE_FILTER } from '../instances/instanceForm';
import type { Notify } from '../../app/hooks/useToast';

interface IconPickerProps {
  instance: Instance | null;
  onUpdated: (instance: Instance) => void;
  onNotify: Notify;
  onClose: () => void;
}

// Every way of closing is refused while a request runs.
export function IconPickerDialog({ instance, onClose, ...rest }: IconPickerProps) {
  const [busy, setBusy] = useState(false);
  return (
    <Modal open={instance !== null} title="Icono de instancia" subtitle={instance?.name} onClose={() => !busy && onClose()}>
      {instance && <IconPicker key={instance.id} instance={instance} busy={busy} setBusy={setBusy} onClose={onClose} {...rest} />}
    </Modal>
  );
}

interface IconPickerBodyProps extends IconPickerProps {
  instance: Instance;
  busy: boolean;
  setBusy: (busy: boolean) => void;
}

function IconPicker({ instance, busy, setBusy, onUpdated, onNotify, onClose }: IconPickerBodyProps) {
  const run = async (request: () => Promise<Instance>, message: (i: Instance) => string) => {
    setBusy(true);
    try {
      const updated = await request();
      onUpdated(updated);
      onClose();
      onNotify(message(updated));
    } catch (e) {
      onNotify(errorText(e), 'error');
    } finally {
      setBusy(false);
    }
  };

  const upload = async () => {
    if (busy) return;
    const path = await pickOneFile({ title: 'Seleccionar imagen para la instancia (.png, .jpg, .webp)', filters: [INSTANCE_IMAGE_FILTER] }).catch(
      () => null,
    );
    if (!path) return;
    await run(() => api.instances.setCustomIcon(instance.id, path), (i) => `Imagen actualizada para «${i.name}».`);
  };
  const chooseBlock = (icon: string) => {
    if (busy) return;
    void run(() => api.instances.update({ id: instance.id, icon }), (i) => `Icono de «${i.name}» actualizado.`);
  };

  return (
    <div className="flex flex-col gap-5 px-5 pb-5 pt-4" aria-busy={busy}>
      <button type="button" onClick={upload} disabled={busy} className="sk-btn-secondary h-11 w-full">
        {busy ? <Loader2 size={15} className="animate-spin" /> : <ImagePlus size={15} />}
        Subir imagen personalizada (.png / .jpg / .webp)
      </button>
      <div>
        <p className="mb-2.5 text-[11px] font-semibold uppercase tracking-[0.12em] text-subtle">O elegir un bloque 3D predeterminado</p>
        <BlockPicker selected={instance.iconDataUrl ? null : instance.icon} onPick={chooseBlock} disabled={busy} size={42} />
      </div>
    </div>
  );
}
