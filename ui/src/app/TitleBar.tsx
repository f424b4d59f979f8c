// The window's own title bar: brand and drag handle, quick-play capsule, account switcher,
// console button and window buttons. It lies above the views; a dialog covers it, while the
// drawers begin below it, so that the console button can close the console again.
import { useEffect, useState, type MouseEvent } from 'react';
import { Copy, Minus, Square, SquareTerminal, X } from 'lucide-react';
import type { Instance } from '../api/types';
import { currentWindow, isDesktopShell } from '../shell';
import { IconButton } from '../components/IconButton';
import { LAYER } from '../components/layers';
import { Logo } from '../components/Logo';
import type { AccountsModel } from '../features/accounts/useAccounts';
import { quickInstance } from '../lib/instances';
import { useShell, useShellState } from '../lib/shellContext';
import { AccountMenu } from './AccountMenu';
import { QuickCapsule } from './QuickCapsule';

interface TitleBarProps {
  appVersion: { text: string; ready: boolean };
  accounts: Pick<AccountsModel, 'loaded' | 'accounts' | 'active' | 'activeSkin' | 'select' | 'remove'>;
  /** The quick instance is chosen among these (none is shown until `loaded`). */
  instances: { loaded: boolean; instances: Instance[] };
  gameConsole: { open: boolean; errorFlag: boolean; toggle: () => void };
  onAddAccount: () => void;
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

const windowOp = (op: () => Promise<unknown>) => () => {
  if (isDesktopShell()) op().catch(() => {});
};

const CONSOLE_TONE = {
  error: 'border-error/40 bg-error/15 text-error hover:bg-error/25',
  running: 'border-success/40 bg-success/15 text-success hover:bg-success/25',
  idle: 'border-transparent text-muted hover:bg-tint/[0.07] hover:text-ink',
};

export function TitleBar({ appVersion, accounts, instances, gameConsole, onAddAccount }: TitleBarProps) {
  const maximized = useMaximized();
  const { launch, stop, install, openNewInstance } = useShell();
  const { runningIds, installs } = useShellState();
  const quick = quickInstance(instances.instances, runningIds);
  const consoleState = gameConsole.errorFlag ? 'error' : runningIds.length > 0 ? 'running' : 'idle';

  return (
    <header
      data-quarn-drag-region
      onDoubleClick={windowOp(currentWindow.toggleMaximize)}
      className={`relative ${LAYER.titleBar} flex h-12 shrink-0 select-none items-center gap-3 border-b border-divider bg-surface/85 pl-3.5 pr-1.5 text-fg backdrop-blur-2xl`}
    >
      <div data-quarn-drag-region className="flex shrink-0 items-center gap-2.5">
        <span className="pointer-events-none flex items-center">
          <Logo size={26} />
        </span>
        <span className="pointer-events-none flex items-baseline gap-1.5 text-[14px] tracking-tight">
          <span className="font-semibold text-ink">Quarn</span>
          <span className="hidden font-medium text-muted sm:inline">Launcher</span>
        </span>
        <span
          id="app-version"
          data-ready={appVersion.ready ? 'true' : 'false'}
          className="pointer-events-none hidden rounded-md border border-line bg-tint/[0.05] px-1.5 py-0.5 font-mono text-[10px] font-medium text-muted md:inline"
        >
          v{appVersion.text}
        </span>
      </div>

      <div data-quarn-drag-region className="flex min-w-0 flex-1 justify-center">
        <QuickCapsule
          loaded={instances.loaded}
          instance={quick}
          progress={quick ? installs[quick.id] : undefined}
          running={quick ? runningIds.includes(quick.id) : false}
          onPlay={(i) => launch(i.id, i.name)}
          onStop={stop}
          onInstall={install}
          onNewInstance={openNewInstance}
        />
      </div>

      <div className="flex shrink-0 items-center gap-1.5" onDoubleClick={stopDouble}>
        <AccountMenu
          loaded={accounts.loaded}
          accounts={accounts.accounts}
          active={accounts.active}
          activeSkin={accounts.activeSkin}
          onSelect={accounts.select}
          onRemove={accounts.remove}
          onAdd={onAddAccount}
        />
        <IconButton
          label="Abrir consola de Minecraft"
          title="Consola de Minecraft"
          aria-pressed={gameConsole.open}
          data-state={consoleState}
          onClick={gameConsole.toggle}
          colours={CONSOLE_TONE[consoleState]}
          className="relative h-8 w-8 border"
        >
          <SquareTerminal size={16} />
          {consoleState !== 'idle' && (
            <span
              className={`absolute right-1 top-1 h-2 w-2 rounded-full ring-2 ring-surface ${consoleState === 'error' ? 'bg-error' : 'bg-success'}`}
            />
          )}
        </IconButton>
        <span className="mx-1 h-5 w-px bg-divider" />
        <IconButton label="Minimizar" title="Minimizar" onClick={windowOp(currentWindow.minimize)} className="h-8 w-10 rounded-md">
          <Minus size={15} />
        </IconButton>
        <IconButton
          label={maximized ? 'Restaurar' : 'Maximizar'}
          title={maximized ? 'Restaurar' : 'Maximizar'}
          onClick={windowOp(currentWindow.toggleMaximize)}
          className="h-8 w-10 rounded-md"
        >
          {maximized ? <Copy size={13} className="-scale-x-100" /> : <Square size={12} />}
        </IconButton>
        <IconButton label="Cerrar" title="Cerrar" tone="danger" onClick={windowOp(currentWindow.close)} className="h-8 w-10 rounded-md">
          <X size={15} />
        </IconButton>
      </div>
    </header>
  );
}
