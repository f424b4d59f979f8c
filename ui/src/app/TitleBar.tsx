// The window's own title bar: brand and drag handle, quick-play capsule, account switcher,
// console button and window buttons.
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { Check, ChevronDown, Copy, Loader2, Minus, Play, Plus, Square, SquareTerminal, Download, X } from 'lucide-react';
import type { Account, InstallProgressPayload, Instance } from '../api/types';
import { currentWindow, isDesktopShell } from '../shell';
import { Avatar } from '../components/Avatar';
import { InstanceIcon } from '../components/InstanceIcon';
import { Logo } from '../components/Logo';
import { isInstallBusy } from '../lib/instances';
import { instant, useReducedMotionFlag } from '../lib/motion';

interface TitleBarProps {
  accounts: Account[];
  activeAccount: Account | null;
  activeSkin: string | null;
  appVersion: string;
  versionReady: boolean;
  quickInstance: Instance | null;
  quickProgress: InstallProgressPayload | undefined;
  quickRunning: boolean;
  anyRunning: boolean;
  errorFlag: boolean;
  consoleOpen: boolean;
  onQuickPlay: (instance: Instance) => void;
  onQuickStop: (instanceId: string) => void;
  onQuickInstall: (instance: Instance) => void;
  onNewInstance: () => void;
  onSelectAccount: (id: string) => void;
  onRemoveAccount: (id: string) => void;
  onAddAccount: () => void;
  onToggleConsole: () => void;
}

const stopDouble = (e: MouseEvent) => e.stopPropagation();

function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let alive = true;
    const ask = () =>
      currentWindow.isMaximized().then(
        (m) => {
          if (alive) setMaximized(Boolean(m));
        },
        () => {},
      );
    ask();
    const sub = currentWindow.onResized(() => ask());
    return () => {
      alive = false;
      sub.then((unlisten) => unlisten()).catch(() => {});
    };
  }, []);
  return maximized;
}

export function TitleBar(props: TitleBarProps) {
  const maximized = useMaximized();
  const windowOp = (op: () => Promise<unknown>) => () => {
    if (isDesktopShell()) op().catch(() => {});
  };
  const { errorFlag, anyRunning } = props;
  const consoleState = errorFlag ? 'error' : anyRunning ? 'running' : 'idle';

  return (
    <header
      data-quarn-drag-region
      onDoubleClick={windowOp(currentWindow.toggleMaximize)}
      className="relative z-40 flex h-12 shrink-0 select-none items-center gap-3 border-b border-white/[0.06] bg-[#13161D]/85 pl-3.5 pr-1.5 backdrop-blur-2xl"
    >
      <div data-quarn-drag-region className="flex shrink-0 items-center gap-2.5">
        <span className="pointer-events-none flex items-center">
          <Logo size={26} />
        </span>
        <span className="pointer-events-none flex items-baseline gap-1.5 text-[14px] tracking-tight">
          <span className="font-semibold text-white">Quarn</span>
          <span className="hidden font-medium text-slate-400 sm:inline">Launcher</span>
        </span>
        <span
          id="app-version"
          data-ready={props.versionReady ? 'true' : 'false'}
          className="pointer-events-none hidden rounded-md border border-white/[0.08] bg-white/[0.04] px-1.5 py-0.5 font-mono text-[10px] font-medium text-slate-400 md:inline"
        >
          v{props.appVersion}
        </span>
      </div>

      <div data-quarn-drag-region className="flex min-w-0 flex-1 justify-center">
        <QuickCapsule {...props} />
      </div>

      <div className="flex shrink-0 items-center gap-1.5" onDoubleClick={stopDouble}>
        <AccountSwitcher {...props} />
        <button
          type="button"
          title="Consola de Minecraft"
          aria-label="Abrir consola de Minecraft"
          aria-pressed={props.consoleOpen}
          data-state={consoleState}
          onClick={props.onToggleConsole}
          className={`relative flex h-8 w-8 items-center justify-center rounded-lg border transition-colors ${
            consoleState === 'error'
              ? 'border-rose-500/40 bg-rose-500/15 text-rose-300'
              : consoleState === 'running'
                ? 'border-emerald-500/40 bg-emerald-500/15 text-emerald-300'
                : 'border-transparent text-slate-400 hover:bg-white/[0.06] hover:text-white'
          }`}
        >
          <SquareTerminal size={16} />
          {consoleState !== 'idle' && (
            <span
              className={`absolute right-1 top-1 h-2 w-2 rounded-full ring-2 ring-[#13161D] ${
                consoleState === 'error' ? 'bg-rose-500' : 'bg-emerald-400'
              }`}
            />
          )}
        </button>
        <span className="mx-1 h-5 w-px bg-white/[0.08]" />
        <button
          type="button"
          aria-label="Minimizar"
          title="Minimizar"
          onClick={windowOp(currentWindow.minimize)}
          className="flex h-8 w-10 items-center justify-center rounded-md text-slate-400 transition-colors hover:bg-white/[0.06] hover:text-white"
        >
          <Minus size={15} />
        </button>
        <button
          type="button"
          aria-label={maximized ? 'Restaurar' : 'Maximizar'}
          title={maximized ? 'Restaurar' : 'Maximizar'}
          onClick={windowOp(currentWindow.toggleMaximize)}
          className="flex h-8 w-10 items-center justify-center rounded-md text-slate-400 transition-colors hover:bg-white/[0.06] hover:text-white"
        >
          {maximized ? <Copy size={13} className="-scale-x-100" /> : <Square size={12} />}
        </button>
        <button
          type="button"
          aria-label="Cerrar"
          title="Cerrar"
          onClick={windowOp(currentWindow.close)}
          className="flex h-8 w-10 items-center justify-center rounded-md text-slate-400 transition-colors hover:bg-rose-600 hover:text-white"
        >
          <X size={15} />
        </button>
      </div>
    </header>
  );
}

function QuickCapsule({ quickInstance: inst, quickProgress, quickRunning, onQuickPlay, onQuickStop, onQuickInstall, onNewInstance }: TitleBarProps) {
  if (!inst) {
    return (
      <div className="hidden sm:flex" onDoubleClick={stopDouble}>
        <button
          type="button"
          data-capsule="empty"
          onClick={onNewInstance}
          className="flex h-8 items-center gap-2 rounded-full border border-dashed border-white/[0.14] bg-white/[0.03] px-3.5 text-xs font-medium text-slate-300 transition-colors hover:border-white/[0.24] hover:text-white"
        >
          <Plus size={14} />
          Crea tu primera instancia
        </button>
      </div>
    );
  }
  let action: ReactNode;
  let state: string;
  if (quickRunning) {
    state = 'running';
    action = (
      <button
        type="button"
        onClick={() => onQuickStop(inst.id)}
        className="flex h-7 items-center gap-1.5 rounded-full bg-rose-600 px-3 text-xs font-semibold text-white shadow-[0_6px_16px_-6px_rgba(225,29,72,0.7)] transition hover:bg-rose-500"
      >
        <Square size={11} fill="currentColor" />
        Detener
      </button>
    );
  } else if (isInstallBusy(quickProgress)) {
    state = 'installing';
    action = (
      <span className="quarn-accent-soft quarn-accent-text flex h-7 items-center gap-1.5 rounded-full px-3 text-xs font-semibold tabular-nums">
        <Loader2 size={12} className="animate-spin" />
        {quickProgress!.percent}%
      </span>
    );
  } else if (inst.installed) {
    state = 'installed';
    action = (
      <button
        type="button"
        onClick={() => onQuickPlay(inst)}
        className="quarn-accent-gradient flex h-7 items-center gap-1.5 rounded-full px-3.5 text-xs font-semibold text-white transition hover:brightness-110"
      >
        <Play size={11} fill="currentColor" />
        Jugar
      </button>
    );
  } else {
    state = 'not-installed';
    action = (
      <button
        type="button"
        onClick={() => onQuickInstall(inst)}
        className="quarn-accent-gradient flex h-7 items-center gap-1.5 rounded-full px-3.5 text-xs font-semibold text-white transition hover:brightness-110"
      >
        <Download size={12} />
        Instalar
      </button>
    );
  }
  return (
    <div
      data-capsule={state}
      onDoubleClick={stopDouble}
      className="hidden h-9 max-w-[420px] items-center gap-2.5 rounded-full border border-white/[0.08] bg-[#0F1218]/80 py-1 pl-1 pr-1 sm:flex"
    >
      <span className="flex h-6 w-6 shrink-0 items-center justify-center overflow-hidden rounded-full bg-[#181C25]">
        <InstanceIcon icon={inst.icon} customImage={inst.iconDataUrl} name={inst.name} size={inst.iconDataUrl ? 24 : 16} className={inst.iconDataUrl ? 'rounded-full' : ''} />
      </span>
      <span className="max-w-[140px] truncate text-xs font-semibold text-white" title={inst.name}>
        {inst.name}
      </span>
      <span className="shrink-0 rounded-full bg-white/[0.06] px-2 py-0.5 font-mono text-[10px] text-slate-400">{inst.version}</span>
      {action}
    </div>
  );
}

function AccountSwitcher({ accounts, activeAccount, activeSkin, onSelectAccount, onRemoveAccount, onAddAccount }: TitleBarProps) {
  const [open, setOpen] = useState(false);
  const reduced = useReducedMotionFlag();
  const wrapper = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: PointerEvent) => {
      if (wrapper.current && !wrapper.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const dot = !activeAccount ? 'bg-slate-500' : activeAccount.kind === 'microsoft' ? 'bg-emerald-400' : 'bg-amber-400';
  return (
    <div ref={wrapper} className="relative">
      <button
        type="button"
        aria-label="Selector de cuenta"
        aria-expanded={open}
        aria-haspopup="menu"
        onClick={() => setOpen((o) => !o)}
        className="flex h-8 items-center gap-2 rounded-lg px-1.5 text-slate-300 transition-colors hover:bg-white/[0.06] hover:text-white"
      >
        <span className="relative">
          <Avatar skin={activeAccount ? activeSkin : null} username={activeAccount?.username} size={24} />
          <span data-account-dot className={`absolute -bottom-0.5 -right-0.5 h-2.5 w-2.5 rounded-full ring-2 ring-[#13161D] ${dot}`} />
        </span>
        <span className="hidden max-w-[110px] truncate text-xs font-medium md:inline">
          {activeAccount ? activeAccount.username : 'Iniciar sesión'}
        </span>
        <ChevronDown size={14} className={`text-slate-500 transition-transform ${open ? 'rotate-180' : ''}`} />
      </button>
      <AnimatePresence>
        {open && (
          <motion.div
            role="menu"
            aria-label="Cuentas conectadas"
            initial={reduced ? { opacity: 0 } : { opacity: 0, y: -6, scale: 0.97 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={reduced ? { opacity: 0, transition: instant } : { opacity: 0, y: -4, scale: 0.98, transition: { duration: 0.12 } }}
            transition={reduced ? instant : undefined}
            style={{ transformOrigin: 'top right' }}
            className="absolute right-0 top-full z-50 mt-2 w-64 overflow-hidden rounded-2xl border border-white/[0.08] bg-[#13161D]/95 p-2 shadow-[0_24px_60px_-20px_rgba(0,0,0,0.8)] backdrop-blur-xl"
          >
            <p className="px-2 pb-1.5 pt-1 text-[10px] font-semibold uppercase tracking-[0.14em] text-slate-500">Cuentas conectadas</p>
            <div className="max-h-52 overflow-y-auto">
              {accounts.length === 0 ? (
                <p className="px-2 py-3 text-xs text-slate-400">Aún no tienes cuentas guardadas.</p>
              ) : (
                accounts.map((a) => {
                  const active = activeAccount?.id === a.id;
                  return (
                    <div
                      key={a.id}
                      role="menuitemradio"
                      aria-checked={active}
                      tabIndex={0}
                      data-account-row={a.id}
                      onClick={() => {
                        onSelectAccount(a.id);
                        setOpen(false);
                      }}
                      onKeyDown={(e) => {
                        if (e.key === 'Enter' || e.key === ' ') {
                          e.preventDefault();
                          onSelectAccount(a.id);
                          setOpen(false);
                        }
                      }}
                      className={`group flex cursor-pointer items-center gap-2.5 rounded-xl px-2 py-1.5 transition-colors ${
                        active ? 'quarn-accent-soft' : 'border border-transparent hover:bg-white/[0.05]'
                      }`}
                    >
                      <Avatar skin={active ? activeSkin : null} username={a.username} size={28} />
                      <span className="min-w-0 flex-1">
                        <span className="block truncate text-xs font-semibold text-white">{a.username}</span>
                        <span className="block text-[10px] text-slate-400">
                          {a.kind === 'microsoft' ? 'Oficial Microsoft' : 'Modo Local'}
                        </span>
                      </span>
                      {active && <Check size={14} className="quarn-accent-text shrink-0" />}
                      <button
                        type="button"
                        title={`Quitar ${a.username}`}
                        aria-label={`Quitar ${a.username}`}
                        onClick={(e) => {
                          e.stopPropagation();
                          onRemoveAccount(a.id);
                        }}
                        className="shrink-0 rounded-md p-1 text-slate-500 opacity-0 transition hover:bg-rose-500/15 hover:text-rose-300 focus:opacity-100 group-hover:opacity-100"
                      >
                        <X size={12} />
                      </button>
                    </div>
                  );
                })
              )}
            </div>
            <div className="mt-2 border-t border-white/[0.06] pt-2">
              <button
                type="button"
                className="sk-btn-primary w-full"
                onClick={() => {
                  setOpen(false);
                  onAddAccount();
                }}
              >
                <Plus size={14} />
                Añadir cuenta
              </button>
            </div>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
