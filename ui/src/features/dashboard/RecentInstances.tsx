// The dashboard's card of the four most recently played (or created) instances, each with the
// one action that fits its state, or an invitation to create the first one.
import { Download, Play, Plus, Square } from 'lucide-react';
import type { InstallProgressPayload, Instance } from '../../api/types';
import { InstanceIcon } from '../../components/InstanceIcon';
import { LoaderMark } from '../../components/marks';
import { isInstallBusy, recentInstances } from '../../lib/instances';
import { useShell, useShellState } from '../../lib/shellContext';
import { instanceMemoryText, lastPlayedText } from './dashboardText';

interface RecentInstancesProps {
  /** False until the first instance list answered: neither tiles nor the invitation until then. */
  loaded: boolean;
  instances: Instance[];
  memoryGb: number;
  onOpenLibrary: () => void;
}

const small = 'flex h-8 items-center gap-1.5 rounded-lg px-3 text-[12px] font-semibold transition';

function TileAction({ instance, running }: { instance: Instance; running: boolean }) {
  const { launch, stop, install } = useShell();
  if (running) {
    return (
      <button type="button" onClick={() => stop(instance.id)} className={`${small} bg-rose-600 text-white hover:bg-rose-700`}>
        <Square size={11} fill="currentColor" />
        Detener
      </button>
    );
  }
  if (instance.installed) {
    return (
      <button type="button" onClick={() => launch(instance.id, instance.name)} className="sk-btn-primary h-8 !px-3.5 !py-0">
        <Play size={12} fill="currentColor" />
        Jugar
      </button>
    );
  }
  return (
    <button type="button" onClick={() => install(instance)} className={`${small} quarn-accent-soft quarn-accent-text hover:brightness-110`}>
      <Download size={13} />
      Instalar
    </button>
  );
}

function Progress({ progress }: { progress: InstallProgressPayload }) {
  return (
    <div className="mt-3" data-tile-progress>
      <div className="mb-1.5 flex items-baseline justify-between gap-2 text-[11px]">
        <span className="min-w-0 truncate text-soft">{progress.phase}</span>
        <span className="quarn-accent-text shrink-0 font-semibold tabular-nums">{progress.percent}%</span>
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-tint/[0.08]">
        <div className="quarn-accent-bg h-full rounded-full transition-[width] duration-300" style={{ width: `${progress.percent}%` }} />
      </div>
    </div>
  );
}

export function RecentInstances({ loaded, instances, memoryGb, onOpenLibrary }: RecentInstancesProps) {
  const { openNewInstance } = useShell();
  const { runningIds, installs } = useShellState();
  const count = instances.length;
  const recent = recentInstances(instances, 4);
  return (
    <div className="sk-card flex flex-col p-5" data-section="recent">
      <div className="mb-4 flex items-baseline justify-between gap-3">
        <div className="min-w-0">
          <h2 className="text-[15px] font-semibold text-ink">Tus instancias recientes</h2>
          <p className="mt-0.5 text-[12px] text-muted" data-count>
            {loaded ? `${count} ${count === 1 ? 'mundo configurado' : 'mundos configurados'}` : '\u00a0'}
          </p>
        </div>
        <button type="button" onClick={onOpenLibrary} className="quarn-accent-text shrink-0 text-[12px] font-semibold hover:underline">
          Ver biblioteca →
        </button>
      </div>

      {!loaded ? (
        // Until the instance list has answered, neither tiles nor the invitation: both would guess.
        <div className="min-h-[152px] flex-1" data-recent-waiting />
      ) : recent.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 rounded-2xl border border-dashed border-tint/[0.16] px-6 py-10 text-center">
          <p className="text-[14px] font-semibold text-ink">Aún no has creado mundos</p>
          <p className="max-w-sm text-[12px] leading-relaxed text-muted">
            Crea una instancia Vanilla, Fabric o Forge, o instala un modpack en 1 clic abajo.
          </p>
          <button type="button" className="sk-btn-primary mt-2" onClick={openNewInstance}>
            <Plus size={14} />
            Crear primera instancia
          </button>
        </div>
      ) : (
        <div className="grid gap-3 sm:grid-cols-2">
          {recent.map((i) => {
            const running = runningIds.includes(i.id);
            const progress = installs[i.id];
            return (
              <div
                key={i.id}
                data-recent-tile={i.id}
                className={`flex flex-col rounded-2xl border bg-inset/60 p-3.5 transition-colors ${
                  running ? 'border-emerald-400/80 shadow-[0_0_18px_-6px_rgba(52,211,153,0.55)]' : 'border-line hover:border-tint/[0.16]'
                }`}
              >
                <div className="flex items-center gap-3">
                  <InstanceIcon icon={i.icon} customImage={i.iconDataUrl} name={i.name} size={i.iconDataUrl ? 44 : 38} />
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-[14px] font-semibold text-ink" title={i.name}>
                      {i.name}
                    </p>
                    <div className="mt-1 flex min-w-0 items-center gap-1.5 text-[11px] text-muted">
                      <span className="inline-flex shrink-0 items-center gap-1 rounded-md border border-line bg-tint/[0.05] px-1.5 py-0.5 font-medium text-soft">
                        <LoaderMark loader={i.loader} size={11} />
                        {i.loader}
                      </span>
                      <span className="truncate" data-tile-meta>
                        {i.version} · {instanceMemoryText(i, memoryGb)} GB
                      </span>
                    </div>
                  </div>
                </div>
                {isInstallBusy(progress) ? (
                  <Progress progress={progress!} />
                ) : (
                  <div className="mt-3 flex items-center justify-between gap-2 border-t border-divider pt-3">
                    <span className="truncate text-[11px] text-muted" data-last-played>
                      {lastPlayedText(i.lastPlayed)}
                    </span>
                    <TileAction instance={i} running={running} />
                  </div>
                )}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
