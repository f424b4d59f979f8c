// The mod-needs-loader dialog: a mod without a target instance that has a loader either
// switches the chosen Vanilla instance to a loader, or comes with a new compatible instance.
import { useState } from 'react';
import { ArrowUpCircle, Loader2, PlusCircle } from 'lucide-react';
import { Modal } from '../../components/Modal';
import { ShellPortal } from '../../components/ShellPortal';
import { LoaderMark } from '../../components/marks';
import type { LoaderDialogRecord } from './useContentInstall';

interface BodyProps {
  record: LoaderDialogRecord;
  installing: boolean;
  onUpgrade: (loader: string) => void;
  onCreate: (loader: string) => void;
  onCancel: () => void;
}

const action =
  'flex w-full items-center gap-3 rounded-xl border px-4 py-3 text-left transition disabled:cursor-not-allowed disabled:opacity-45';

function LoaderBody({ record, installing, onUpgrade, onCreate, onCancel }: BodyProps) {
  const [loader, setLoader] = useState(record.selectedLoader);
  const vanilla = record.targetVanillaInstance;
  const loaders = record.compat.supportedLoaders;
  return (
    <>
      <div className="flex flex-col gap-4 px-5 py-4" data-loader-dialog>
        {vanilla ? (
          <p className="text-[13px] leading-relaxed text-fg">
            La instancia <b className="font-semibold text-ink">«{vanilla.name}»</b> es <b className="font-semibold text-warn">Vanilla</b>. Elige cómo quieres instalar este mod:
          </p>
        ) : (
          <p className="text-[13px] leading-relaxed text-fg">
            Aún no tienes una instancia con cargador seleccionada. Crea una compatible en 1 clic:
          </p>
        )}
        {loaders.length > 0 && (
          <div>
            <p className="mb-2 text-[11px] font-semibold uppercase tracking-[0.12em] text-subtle">Cargador compatible</p>
            <div className="flex flex-wrap gap-2" role="group" aria-label="Cargador compatible">
              {loaders.map((l) => (
                <button
                  key={l}
                  type="button"
                  aria-pressed={l === loader}
                  onClick={() => setLoader(l)}
                  className={`flex h-9 items-center gap-2 rounded-xl border px-3 text-xs font-semibold transition-colors ${
                    l === loader ? 'border-[#0EA5E9] bg-[#0EA5E9]/10 text-ink' : 'border-line bg-inset/60 text-muted hover:text-ink'
                  }`}
                >
                  <LoaderMark loader={l} size={15} />
                  {l}
                </button>
              ))}
            </div>
          </div>
        )}
        <div className="flex flex-col gap-2">
          {vanilla && (
            <button
              type="button"
              disabled={installing}
              onClick={() => onUpgrade(loader)}
              className={`${action} quarn-accent-gradient border-transparent hover:brightness-110`}
              data-upgrade
            >
              <ArrowUpCircle size={18} className="shrink-0" aria-hidden="true" />
              <span className="min-w-0">
                <span className="block text-[13px] font-semibold">{`Instalar ${loader} en «${vanilla.name}»`}</span>
                <span className="block text-[11px] opacity-90">{`Actualiza esta instancia a ${loader} e instala el mod en mods/`}</span>
              </span>
            </button>
          )}
          <button
            type="button"
            disabled={installing}
            onClick={() => onCreate(loader)}
            className={`${action} border-line bg-raised text-fg hover:border-accent/40`}
            data-create
          >
            <PlusCircle size={18} className="quarn-accent-text shrink-0" aria-hidden="true" />
            <span className="min-w-0">
              <span className="block text-[13px] font-semibold text-ink">{`Crear nueva instancia compatible (${loader} ${record.selectedVersion})`}</span>
              <span className="block text-[11px] text-muted">{`Crea una instancia nueva lista con ${loader} y el mod instalado`}</span>
            </span>
          </button>
        </div>
      </div>
      <div className="flex items-center justify-end gap-2 border-t border-divider px-5 py-3.5">
        {installing && <Loader2 size={15} className="mr-auto animate-spin text-muted" aria-hidden="true" />}
        <button type="button" className="sk-btn-secondary" onClick={onCancel}>
          Cancelar
        </button>
      </div>
    </>
  );
}

interface DialogProps {
  record: LoaderDialogRecord | null;
  installing: boolean;
  onUpgrade: (record: LoaderDialogRecord, loader: string) => void;
  onCreate: (record: LoaderDialogRecord, loader: string) => void;
  onClose: (force?: boolean) => void;
}

export function ModNeedsLoaderDialog({ record, installing, onUpgrade, onCreate, onClose }: DialogProps) {
  return (
    <ShellPortal>
      <Modal
        open={record !== null}
        title={record ? `Instalar ${record.hit.title}` : ''}
        subtitle="Este mod requiere un cargador (Fabric, Forge, NeoForge o Quilt)"
        onClose={() => onClose()}
      >
        {record && (
          <LoaderBody
            record={record}
            installing={installing}
            onUpgrade={(loader) => onUpgrade(record, loader)}
            onCreate={(loader) => onCreate(record, loader)}
            onCancel={() => onClose(true)}
          />
        )}
      </Modal>
    </ShellPortal>
  );
}
