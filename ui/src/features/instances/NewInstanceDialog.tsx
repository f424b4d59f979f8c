// "Nueva instancia": name, icon, game version, mod loader and optional loader version. It
// creates the instance on disk, hands it to the app shell and starts its installation
// without waiting for it.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Loader2, Plus } from 'lucide-react';
import { api, errorText } from '../../api/client';
import type { Instance, MinecraftVersionEntry } from '../../api/types';
import { ErrorBox } from '../../components/ErrorBox';
import { FieldLabel } from '../../components/fields';
import { Modal } from '../../components/Modal';
import { Switch } from '../../components/Switch';
import { createPayload, latestRelease, NAME_MAX } from '../../lib/instanceForm';
import { useDialogSession, type DialogSession } from '../../lib/useDialogSession';
import { useFocusOnOpen } from '../../lib/useFocusOnOpen';
import { useRequest } from '../../lib/useRequest';
import { isDesktopShell } from '../../shell';
import { IconChooser } from './IconChooser';
import { LoaderPicker } from './LoaderPicker';
import { VersionPicker } from './VersionPicker';

const OUTSIDE_SHELL_VERSIONS = 'Abre Quarn Launcher como aplicación de escritorio para obtener las versiones de Minecraft.';

interface NewInstanceDialogProps {
  open: boolean;
  onCreated: (instance: Instance, startAfterInstall: boolean) => void;
  /** Starts the installation of the instance just created. */
  onInstall: (instance: Instance) => void;
  onClose: () => void;
}

// Every way of closing is refused while the instance is being created.
export function NewInstanceDialog({ open, onClose, ...rest }: NewInstanceDialogProps) {
  const session = useDialogSession(open ? 'open' : null);
  return (
    <Modal
      open={open}
      wide
      title="Nueva instancia"
      subtitle="Tu mundo se prepara con la descarga paralela verificada del motor nativo"
      onClose={() => !session.busy && onClose()}
    >
      <NewInstanceForm key={session.id} session={session} onClose={onClose} {...rest} />
    </Modal>
  );
}

interface FormProps extends Omit<NewInstanceDialogProps, 'open'> {
  session: DialogSession;
}

function NewInstanceForm({ session, onCreated, onInstall, onClose }: FormProps) {
  const request = useRequest(session, isDesktopShell() ? '' : OUTSIDE_SHELL_VERSIONS);
  const { busy: creating, error, setError } = request;
  const [name, setName] = useState('');
  const [block, setBlock] = useState('block:oak_planks');
  const [imagePath, setImagePath] = useState<string | null>(null);
  const [versions, setVersions] = useState<MinecraftVersionEntry[]>([]);
  const [loading, setLoading] = useState(isDesktopShell);
  const [selected, setSelected] = useState<string | null>(null);
  const [showAll, setShowAll] = useState(false);
  const [loader, setLoader] = useState('Vanilla');
  const [loaderVersion, setLoaderVersion] = useState('');
  const [startAfter, setStartAfter] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  useFocusOnOpen(nameRef);

  // Once per opening (`setError` never changes); an answer that arrives after the dialog closed
  // is dropped.
  useEffect(() => {
    if (!isDesktopShell()) return;
    let current = true;
    api.minecraft
      .versions()
      .then(
        (list) => {
          if (!current) return;
          setVersions(list);
          setSelected(latestRelease(list));
        },
        (e) => current && setError(errorText(e)),
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [setError]);

  const toggleSnapshots = (on: boolean) => {
    setShowAll(on);
    if (!on && versions.find((v) => v.id === selected)?.type !== 'release') setSelected(latestRelease(versions));
  };

  const create = async (e: FormEvent) => {
    e.preventDefault();
    if (!selected || creating) return;
    await request.run(() => api.instances.create(createPayload({ name, block, imagePath, version: selected, loader, loaderVersion })), {
      done: (instance) => {
        onCreated(instance, startAfter);
        onClose();
        onInstall(instance);
      },
    });
  };

  return (
    <form onSubmit={create} aria-busy={creating}>
      <fieldset disabled={creating} className="m-0 min-w-0 border-0 p-0">
        <div className="flex flex-col gap-5 px-5 pb-5 pt-4">
          <ErrorBox text={error} />
          <div className="flex items-start gap-4">
            <IconChooser
              block={block}
              imagePath={imagePath}
              onBlock={(b) => {
                setBlock(b);
                setImagePath(null);
              }}
              onImage={setImagePath}
            />
            <div className="min-w-0 flex-1 pt-[22px]">
              <FieldLabel htmlFor="new-instance-name">Nombre de la instancia</FieldLabel>
              <input
                id="new-instance-name"
                ref={nameRef}
                className="sk-input"
                value={name}
                maxLength={NAME_MAX}
                placeholder="Introduce un nombre o deja vacío para automático"
                onChange={(e) => setName(e.target.value)}
              />
            </div>
          </div>

          <VersionPicker
            versions={versions}
            loading={loading}
            selected={selected}
            showAll={showAll}
            onShowAllChange={toggleSnapshots}
            onSelect={setSelected}
          />

          <div>
            <FieldLabel>Cargador de mods</FieldLabel>
            <LoaderPicker
              value={loader}
              onChange={(next) => {
                setLoader(next);
                setLoaderVersion('');
              }}
            />
          </div>

          {loader !== 'Vanilla' && (
            <div>
              <FieldLabel htmlFor="new-instance-loader-version">Versión de {loader} (opcional)</FieldLabel>
              <input
                id="new-instance-loader-version"
                className="sk-input font-mono !text-[12px]"
                value={loaderVersion}
                maxLength={80}
                placeholder="Última recomendada automáticamente"
                spellCheck={false}
                onChange={(e) => setLoaderVersion(e.target.value)}
              />
            </div>
          )}
        </div>

        <footer className="sticky bottom-0 flex flex-wrap items-center gap-3 border-t border-divider bg-surface/95 px-5 py-3.5 backdrop-blur-xl">
          <label className="flex cursor-pointer items-center gap-2.5 text-xs font-medium text-soft">
            <Switch on={startAfter} onChange={setStartAfter} label="Iniciar tras instalar" disabled={creating} />
            Iniciar tras instalar
          </label>
          <span className="flex-1" />
          <button type="button" className="sk-btn-secondary" onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" className="sk-btn-primary min-w-[150px]" disabled={!selected || creating}>
            {creating ? <Loader2 size={14} className="animate-spin" /> : <Plus size={14} />}
            {creating ? 'Creando...' : 'Crear instancia'}
          </button>
        </footer>
      </fieldset>
    </form>
  );
}
