// The title bar's quick-play capsule: the instance to play next, with the one action that
// fits its state.
import type { MouseEvent, ReactNode } from 'react';
import { Download, Loader2, Play, Plus, Square } from 'lucide-react';
import type { InstallProgressPayload, Instance } from '../api/types';
import { InstanceIcon } from '../components/InstanceIcon';
import { isInstallBusy } from '../lib/instances';

interface QuickCapsuleProps {
  /** False until the first instance list answered: nothing is shown until then. */
  loaded: boolean;
  instance: Instance | null;
  progress: InstallProgressPayload | undefined;
  running: boolean;
  onPlay: (instance: Instance) => void;
  onStop: (instanceId: string) => void;
  onInstall: (instance: Instance) => void;
  onNewInstance: () => void;
}

const stopDouble = (e: MouseEvent) => e.stopPropagation();
const pill = 'flex h-7 items-center gap-1.5 rounded-full px-3.5 text-xs font-semibold transition';

export function QuickCapsule({ loaded, instance: inst, progress, running, onPlay, onStop, onInstall, onNewInstance }: QuickCapsuleProps) {
  if (!loaded) return null;
  if (!inst) {
    return (
      <div className="hidden sm:flex" onDoubleClick={stopDouble}>
        <button
          type="button"
          data-capsule="empty"
          onClick={onNewInstance}
          className="flex h-8 items-center gap-2 rounded-full border border-dashed border-tint/[0.22] bg-tint/[0.03] px-3.5 text-xs font-medium text-soft transition-colors hover:border-tint/[0.35] hover:text-ink"
        >
          <Plus size={14} />
          Crea tu primera instancia
        </button>
      </div>
    );
  }
  let action: ReactNode;
  let state: string;
  if (running) {
    state = 'running';
    action = (
      <button type="button" onClick={() => onStop(inst.id)} className={`${pill} bg-rose-600 text-white hover:bg-rose-700`}>
        <Square size={11} fill="currentColor" />
        Detener
      </button>
    );
  } else if (isInstallBusy(progress)) {
    state = 'installing';
    action = (
      <span className="quarn-accent-soft quarn-accent-text flex h-7 items-center gap-1.5 rounded-full px-3 text-xs font-semibold tabular-nums">
        <Loader2 size={12} className="animate-spin" />
        {progress!.percent}%
      </span>
    );
  } else if (inst.installed) {
    state = 'installed';
    action = (
      <button type="button" onClick={() => onPlay(inst)} className={`quarn-accent-gradient ${pill} hover:brightness-110`}>
        <Play size={11} fill="currentColor" />
        Jugar
      </button>
    );
  } else {
    state = 'not-installed';
    action = (
      <button type="button" onClick={() => onInstall(inst)} className={`quarn-accent-gradient ${pill} hover:brightness-110`}>
        <Download size={12} />
        Instalar
      </button>
    );
  }
  return (
    <div
      data-capsule={state}
      onDoubleClick={stopDouble}
      className="hidden h-9 max-w-[420px] items-center gap-2.5 rounded-full border border-line bg-inset/80 p-1 sm:flex"
    >
      <span className="flex h-6 w-6 shrink-0 items-center justify-center overflow-hidden rounded-full bg-raised">
        <InstanceIcon
          icon={inst.icon}
          customImage={inst.iconDataUrl}
          name={inst.name}
          size={inst.iconDataUrl ? 24 : 16}
          className={inst.iconDataUrl ? 'rounded-full' : ''}
        />
      </span>
      <span className="max-w-[140px] truncate text-xs font-semibold text-ink" title={inst.name}>
        {inst.name}
      </span>
      <span className="shrink-0 rounded-full bg-tint/[0.07] px-2 py-0.5 font-mono text-[10px] text-muted">{inst.version}</span>
      {action}
    </div>
  );
}
