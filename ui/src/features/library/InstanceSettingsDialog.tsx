// "Configuración de instancia": one instance's name, icon, own memory, Java path and extra
// JVM arguments. Every record the back end answers goes back to the library at once.
import { useEffect, useState, type FormEvent } from 'react';
import { ImagePlus, Loader2 } from 'lucide-react';
import { api } from '../../api/client';
import type { Instance } from '../../api/types';
import { BlockPicker } from '../../components/BlockPicker';
import { ErrorBox } from '../../components/ErrorBox';
import { FieldLabel, Hint } from '../../components/fields';
import { InstanceIcon } from '../../components/InstanceIcon';
import { Modal } from '../../components/Modal';
import { gbLabel } from '../../lib/format';
import { NAME_MAX, updatePayload } from '../../lib/instanceForm';
import { useShell } from '../../lib/shellContext';
import { useDialogSession, type DialogSession } from '../../lib/useDialogSession';
import { imageUpdatedText, useIconChange } from '../../lib/useIconChange';
import { useRequest } from '../../lib/useRequest';
import { isDesktopShell, JAVA_EXECUTABLE_FILTER, pickOneFile } from '../../shell';
import { MemoryPanel } from './MemoryPanel';

interface InstanceSettingsDialogProps {
  instance: Instance | null;
  memoryGb: number;
  onSaved: (instance: Instance) => void;
  onClose: () => void;
}

// The close button, Escape and a press beside the dialog are refused while a request runs;
// "Cancelar" closes at once. A request that answers after that still hands its record to the
// library and shows its toast, but leaves alone whatever dialog is open by then.
export function InstanceSettingsDialog({ instance, onClose, ...rest }: InstanceSettingsDialogProps) {
  const session = useDialogSession(instance?.id ?? null);
  return (
    <Modal
      open={instance !== null}
      wide
      title="Configuración de instancia"
      subtitle={instance ? `${instance.loader} · Minecraft ${instance.version}` : undefined}
      onClose={() => !session.busy && onClose()}
    >
      {instance && <SettingsForm key={session.id} instance={instance} session={session} onClose={onClose} {...rest} />}
    </Modal>
  );
}

interface SettingsFormProps extends Omit<InstanceSettingsDialogProps, 'instance'> {
  instance: Instance;
  session: DialogSession;
}

function SettingsForm({ instance, memoryGb, session, onSaved, onClose }: SettingsFormProps) {
  const { notify } = useShell();
  const request = useRequest(session);
  const { busy, error, setError } = request;
  const [record, setRecord] = useState(instance);
  const [name, setName] = useState(instance.name);
  const [ownMemory, setOwnMemory] = useState(instance.memoryMb !== null);
  const [memoryMb, setMemoryMb] = useState(instance.memoryMb ?? memoryGb * 1024);
  const [systemGb, setSystemGb] = useState<number | null>(null);
  const [javaPath, setJavaPath] = useState(instance.javaPath ?? '');
  const [jvmArgs, setJvmArgs] = useState(instance.jvmArgs ?? '');
  const [blocksOpen, setBlocksOpen] = useState(false);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let current = true;
    api.systemMemoryGb().then(
      (gb) => current && setSystemGb(gb),
      () => {},
    );
    return () => {
      current = false;
    };
  }, []);

  // The record a request answers becomes the library's, and the dialog's while this opening is
  // still shown (`then` gets whether it is).
  const answered = (then: (updated: Instance, shown: boolean) => void) => ({
    done: (updated: Instance, shown: boolean) => {
      if (shown) setRecord(updated);
      onSaved(updated);
      then(updated, shown);
    },
  });
  const icon = useIconChange(record.id, request, {
    image: answered((u) => notify(imageUpdatedText(u))),
    block: answered((_, shown) => shown && setBlocksOpen(false)),
  });

  const browseJava = async () => {
    const path = await pickOneFile({ title: 'Seleccionar ejecutable Java para esta instancia', filters: [JAVA_EXECUTABLE_FILTER] }).catch(() => null);
    if (path) setJavaPath(path);
  };

  const save = (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (name.trim() === '') {
      setError('El nombre de la instancia no puede estar vacío.');
      return;
    }
    const payload = updatePayload({ id: record.id, name, ownMemory, memoryMb, javaPath, jvmArgs });
    void request.run(
      () => api.instances.update(payload),
      answered((u, shown) => {
        notify(
          payload.memoryMb !== null && payload.memoryMb !== undefined
            ? `Ajustes guardados para «${u.name}» (${gbLabel(payload.memoryMb)} RAM).`
            : `Ajustes guardados para «${u.name}» (RAM global: ${memoryGb} GB).`,
        );
        if (shown) onClose();
      }),
    );
  };

  return (
    <form onSubmit={save} className="flex flex-col" aria-busy={busy}>
      <div className="flex flex-col gap-5 px-5 pb-5 pt-4">
        <div className="flex items-start gap-4">
          <div className="flex w-[76px] shrink-0 flex-col items-center gap-1.5">
            <button
              type="button"
              title="Subir imagen personalizada (.png / .jpg / .webp)"
              aria-label="Subir imagen personalizada (.png / .jpg / .webp)"
              disabled={busy}
              onClick={icon.chooseImage}
              data-settings-icon={record.iconDataUrl ? 'custom' : record.icon}
              className="group/icon relative flex h-[76px] w-[76px] items-center justify-center overflow-hidden rounded-2xl border border-line bg-inset transition-colors hover:border-accent/50 disabled:cursor-not-allowed disabled:opacity-60"
            >
              <InstanceIcon icon={record.icon} customImage={record.iconDataUrl} name={record.name} size={record.iconDataUrl ? 76 : 50} className={record.iconDataUrl ? 'rounded-none' : ''} />
              <span className="absolute inset-0 flex items-center justify-center bg-black/55 text-white opacity-0 transition-opacity group-hover/icon:opacity-100 group-disabled/icon:opacity-0">
                {busy ? <Loader2 size={18} className="animate-spin" /> : <ImagePlus size={18} />}
              </span>
            </button>
            <button type="button" onClick={() => setBlocksOpen((o) => !o)} className="quarn-accent-text text-[11px] font-semibold hover:underline">
              {blocksOpen ? 'Ocultar bloques' : 'Bloque 3D'}
            </button>
          </div>
          <div className="min-w-0 flex-1">
            <FieldLabel htmlFor="instance-settings-name">Nombre de la instancia</FieldLabel>
            <input
              id="instance-settings-name"
              className="sk-input"
              value={name}
              maxLength={NAME_MAX}
              placeholder="Mi instancia"
              onChange={(e) => setName(e.target.value)}
            />
            <Hint>Pulsa la imagen para subir un PNG/JPG/WebP o cambia al icono de bloque 3D.</Hint>
          </div>
        </div>

        {blocksOpen && <BlockPicker selected={record.iconDataUrl ? null : record.icon} onPick={icon.chooseBlock} disabled={busy} size={40} />}

        <MemoryPanel
          ownMemory={ownMemory}
          memoryMb={memoryMb}
          memoryGb={memoryGb}
          systemGb={systemGb}
          onOwnMemoryChange={(on) => {
            setOwnMemory(on);
            if (on && memoryMb === 0) setMemoryMb(memoryGb * 1024);
          }}
          onMemoryChange={setMemoryMb}
        />

        <div>
          <FieldLabel htmlFor="instance-settings-java">Ruta de Java para esta instancia (opcional)</FieldLabel>
          <div className="flex gap-2">
            <input
              id="instance-settings-java"
              className="sk-input min-w-0 flex-1 font-mono !text-[12px]"
              value={javaPath}
              placeholder="Vacío = usar Java global de Ajustes"
              onChange={(e) => setJavaPath(e.target.value)}
            />
            <button type="button" className="sk-btn-secondary shrink-0" onClick={browseJava}>
              Buscar
            </button>
          </div>
        </div>

        <div>
          <FieldLabel htmlFor="instance-settings-jvm">Argumentos JVM adicionales (opcional)</FieldLabel>
          <input
            id="instance-settings-jvm"
            className="sk-input font-mono !text-[12px]"
            value={jvmArgs}
            placeholder="-XX:+UseG1GC -XX:+UnlockExperimentalVMOptions"
            spellCheck={false}
            onChange={(e) => setJvmArgs(e.target.value)}
          />
        </div>

        <ErrorBox text={error} />
      </div>
      <footer className="sticky bottom-0 flex justify-end gap-2 border-t border-divider bg-surface/95 px-5 py-3.5 backdrop-blur-xl">
        <button type="button" className="sk-btn-secondary" onClick={onClose}>
          Cancelar
        </button>
        <button type="submit" className="sk-btn-primary min-w-[150px]" disabled={busy}>
          {busy && <Loader2 size={14} className="animate-spin" />}
          Guardar instancia
        </button>
      </footer>
    </form>
  );
}
