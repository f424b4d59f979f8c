// One instance in the library, as a card of the grid or a row of the list: its icon, name,
// loader and version, memory, install state, and the actions that fit that state.
import type { ReactNode } from 'react';
import { AlertTriangle, Clock, Download, FolderOpen, ImagePlus, Loader2, MemoryStick, Play, RotateCcw, Settings2, Square, Trash2 } from 'lucide-react';
import type { InstallProgressPayload, Instance } from '../../api/types';
import { IconButton } from '../../components/IconButton';
import { InstanceIcon } from '../../components/InstanceIcon';
import { LoaderMark } from '../../components/marks';
import { cardState, memoryLabel, playedLabel, type CardState, type LibraryLayout } from './libraryModel';

export interface InstanceActions {
  onPlay: (instance: Instance) => void;
  onStop: (instanceId: string) => void;
  onInstall: (instance: Instance) => void;
  onOpenFolder: (instanceId: string) => void;
  onDelete: (instance: Instance) => void;
  onPickIcon: (instance: Instance) => void;
  onSettings: (instance: Instance) => void;
}

interface InstanceCardProps extends InstanceActions {
  instance: Instance;
  progress: InstallProgressPayload | undefined;
  running: boolean;
  memoryGb: number;
  layout: LibraryLayout;
}

function IconTile({ instance, size, onPick }: { instance: Instance; size: number; onPick: () => void }) {
  return (
    <button
      type="button"
      title="Cambiar icono o subir imagen PNG"
      aria-label="Cambiar icono o subir imagen PNG"
      onClick={onPick}
      className="group/icon relative flex shrink-0 items-center justify-center overflow-hidden rounded-xl border border-line bg-inset transition-colors hover:border-accent/50"
      style={{ width: size, height: size }}
    >
      <InstanceIcon
        icon={instance.icon}
        customImage={instance.iconDataUrl}
        name={instance.name}
        size={instance.iconDataUrl ? size : Math.round(size * 0.66)}
        className={instance.iconDataUrl ? 'rounded-none' : ''}
      />
      <span className="absolute inset-0 flex items-center justify-center bg-black/55 text-white opacity-0 transition-opacity group-hover/icon:opacity-100">
        <ImagePlus size={16} aria-hidden="true" />
      </span>
    </button>
  );
}

function Chip({ children, mono = false }: { children: ReactNode; mono?: boolean }) {
  return (
    <span
      className={`inline-flex h-[22px] max-w-full items-center gap-1.5 rounded-md border border-line bg-tint/[0.04] px-2 text-[11px] font-medium text-soft ${
        mono ? 'font-mono' : ''
      }`}
    >
      {children}
    </span>
  );
}

function MemoryChip({ instance, memoryGb, onOpen }: { instance: Instance; memoryGb: number; onOpen: () => void }) {
  const own = instance.memoryMb !== null;
  return (
    <button
      type="button"
      title="Configurar RAM y Java"
      data-memory-chip={own ? 'own' : 'global'}
      onClick={onOpen}
      className={`inline-flex h-[26px] shrink-0 items-center gap-1.5 rounded-lg border px-2 text-[11px] font-semibold tabular-nums transition-colors ${
        own ? 'quarn-accent-soft quarn-accent-text' : 'border-line bg-tint/[0.04] text-muted hover:border-accent/40 hover:text-ink'
      }`}
    >
      <MemoryStick size={12} aria-hidden="true" />
      {memoryLabel(instance, memoryGb)}
    </button>
  );
}

function Played({ instance }: { instance: Instance }) {
  return (
    <span className="flex min-w-0 items-center gap-1.5 text-xs text-muted">
      <Clock size={13} className="shrink-0" aria-hidden="true" />
      <span className="truncate">{playedLabel(instance.lastPlayed)}</span>
    </span>
  );
}

/** What the card says about its installation; the last-play day when nothing is going on. */
function Status({ state, instance, progress }: { state: CardState; instance: Instance; progress: InstallProgressPayload | undefined }) {
  if (state === 'installing' && progress) {
    return (
      <div className="flex w-full min-w-0 flex-col justify-center gap-1.5" data-install-progress>
        <div className="flex items-center gap-3 text-xs">
          <span className="min-w-0 flex-1 truncate text-soft" title={progress.phase}>
            {progress.phase}
          </span>
          <span className="quarn-accent-text shrink-0 font-semibold tabular-nums">{progress.percent}%</span>
        </div>
        <div className="h-1.5 overflow-hidden rounded-full bg-tint/[0.1]">
          <div
            className="quarn-accent-gradient h-full rounded-full transition-[width] duration-300"
            style={{ width: `${Math.max(0, Math.min(100, progress.percent))}%` }}
          />
        </div>
      </div>
    );
  }
  if (state === 'failed') {
    return (
      <p className="flex min-w-0 items-start gap-1.5 text-xs leading-4 text-error" data-install-error title={progress?.error ?? ''}>
        <AlertTriangle size={13} className="mt-0.5 shrink-0" aria-hidden="true" />
        <span className="line-clamp-2 break-words">{progress?.error || progress?.phase}</span>
      </p>
    );
  }
  return (
    <div className="flex min-w-0 items-center justify-between gap-2">
      <Played instance={instance} />
      {state === 'pending' && (
        <span data-pending className="shrink-0 rounded-md border border-warn/35 bg-warn/10 px-1.5 py-0.5 text-[10px] font-semibold uppercase tracking-wide text-warn">
          Pendiente
        </span>
      )}
    </div>
  );
}

const mainButton = 'h-8 min-w-[96px] shrink-0 !rounded-[10px] !px-3.5';

// The primary buttons: what each does, its icon and its label.
const PRIMARY = {
  retry: { icon: <RotateCcw size={13} aria-hidden="true" />, label: 'Reintentar', run: (a: InstanceActions, i: Instance) => a.onInstall(i) },
  install: { icon: <Download size={13} aria-hidden="true" />, label: 'Instalar', run: (a: InstanceActions, i: Instance) => a.onInstall(i) },
  play: { icon: <Play size={12} fill="currentColor" aria-hidden="true" />, label: 'Jugar', run: (a: InstanceActions, i: Instance) => a.onPlay(i) },
};

function MainButton({ state, instance, progress, actions }: { state: CardState; instance: Instance; progress: InstallProgressPayload | undefined; actions: InstanceActions }) {
  if (state === 'running') {
    return (
      <button
        type="button"
        data-main-action="stop"
        onClick={() => actions.onStop(instance.id)}
        className={`${mainButton} inline-flex items-center justify-center gap-2 rounded-xl bg-rose-600 text-xs font-semibold text-white shadow-[0_8px_20px_-8px_rgba(225,29,72,0.6)] transition hover:bg-rose-700 active:scale-[0.98]`}
      >
        <Square size={11} fill="currentColor" aria-hidden="true" />
        Detener
      </button>
    );
  }
  if (state === 'installing') {
    // "Jugar" waits for the installation and shows its percent meanwhile.
    return (
      <button
        type="button"
        data-main-action="play"
        disabled
        className={`${mainButton} quarn-accent-soft quarn-accent-text inline-flex cursor-default items-center justify-center gap-2 rounded-xl text-xs font-semibold tabular-nums`}
      >
        <Loader2 size={13} className="animate-spin" aria-hidden="true" />
        {progress?.percent ?? 0}%
      </button>
    );
  }
  const key = state === 'failed' ? 'retry' : state === 'pending' ? 'install' : 'play';
  const primary = PRIMARY[key];
  return (
    <button type="button" data-main-action={key} onClick={() => primary.run(actions, instance)} className={`sk-btn-primary ${mainButton}`}>
      {primary.icon}
      {primary.label}
    </button>
  );
}

function SideActions({ instance, state, actions }: { instance: Instance; state: CardState; actions: InstanceActions }) {
  const locked = state === 'installing' || state === 'running';
  return (
    <div className="flex shrink-0 items-center gap-0.5">
      <IconButton label="Ajustes y memoria RAM" title="Ajustes y memoria RAM" onClick={() => actions.onSettings(instance)}>
        <Settings2 size={15} />
      </IconButton>
      <IconButton label="Abrir carpeta" title="Abrir carpeta" onClick={() => actions.onOpenFolder(instance.id)}>
        <FolderOpen size={15} />
      </IconButton>
      <IconButton
        label="Eliminar instancia"
        title="Eliminar instancia"
        disabled={locked}
        onClick={() => actions.onDelete(instance)}
        colours="text-muted hover:bg-error/10 hover:text-error disabled:hover:bg-transparent disabled:hover:text-muted"
      >
        <Trash2 size={15} />
      </IconButton>
    </div>
  );
}

const RUNNING_OUTLINE = '!border-emerald-400/70 shadow-[0_0_0_1px_rgba(52,211,153,0.28),0_12px_32px_-16px_rgba(16,185,129,0.55)]';

export function InstanceCard({ instance, progress, running, memoryGb, layout, ...actions }: InstanceCardProps) {
  const state = cardState(instance, progress, running);
  const common = {
    'data-instance': instance.id,
    'data-state': state,
  };
  const title = (
    <h3 className="truncate text-[14px] font-semibold leading-5 text-ink" title={instance.name}>
      {instance.name}
    </h3>
  );

  if (layout === 'list') {
    return (
      <article {...common} className={`sk-card flex h-[68px] items-center gap-4 px-3.5 ${running ? RUNNING_OUTLINE : ''}`}>
        <IconTile instance={instance} size={42} onPick={() => actions.onPickIcon(instance)} />
        <div className="min-w-0 flex-1">
          {title}
          <p className="mt-0.5 flex items-center gap-1.5 text-[11px] text-muted">
            <LoaderMark size={12} loader={instance.loader} />
            <span>{instance.loader}</span>
            <span className="text-subtle">·</span>
            <span className="font-mono">{instance.version}</span>
          </p>
        </div>
        <div className="flex w-[clamp(190px,30%,340px)] shrink-0 items-center" data-status>
          <Status state={state} instance={instance} progress={progress} />
        </div>
        <MemoryChip instance={instance} memoryGb={memoryGb} onOpen={() => actions.onSettings(instance)} />
        <SideActions instance={instance} state={state} actions={actions} />
        {/* One width for every main button keeps the columns of the rows aligned. */}
        <div className="flex w-[118px] shrink-0 justify-end">
          <MainButton state={state} instance={instance} progress={progress} actions={actions} />
        </div>
      </article>
    );
  }

  return (
    <article {...common} className={`sk-card flex h-full flex-col p-4 ${running ? RUNNING_OUTLINE : ''}`}>
      <div className="flex items-start gap-3">
        <IconTile instance={instance} size={52} onPick={() => actions.onPickIcon(instance)} />
        <div className="min-w-0 flex-1 pt-0.5">
          {title}
          <div className="mt-2 flex min-w-0 flex-wrap items-center gap-1.5">
            <Chip>
              <LoaderMark size={12} loader={instance.loader} />
              {instance.loader}
            </Chip>
            <Chip mono>{instance.version}</Chip>
          </div>
        </div>
        <MemoryChip instance={instance} memoryGb={memoryGb} onOpen={() => actions.onSettings(instance)} />
      </div>
      <div className="mt-3.5 flex h-9 items-center" data-status>
        <Status state={state} instance={instance} progress={progress} />
      </div>
      <div className="mt-3 flex items-center gap-2 border-t border-divider pt-3">
        <SideActions instance={instance} state={state} actions={actions} />
        <span className="flex-1" />
        <MainButton state={state} instance={instance} progress={progress} actions={actions} />
      </div>
    </article>
  );
}
