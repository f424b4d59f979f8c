// The root view: holds all global state, loads it at start-up, turns back-end events into
// state, runs the launch and install flows and shows one toast at a time.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { api, errorText } from '../api/client';
import type {
  AccountsStore,
  GameCrashPayload,
  GameExitPayload,
  GameLogPayload,
  InstallProgressPayload,
  Instance,
  JavaInstallProgressPayload,
  JavaStatus,
} from '../api/types';
import { isDesktopShell } from '../shell';
import { parseJavaMarker } from '../lib/javaMarker';
import { queuedRecord, quickInstance } from '../lib/instances';
import { MotionProvider, instant, presets, standardSpring, useReducedMotionFlag } from '../lib/motion';
import { PERSISTED, type Appearance, type Settings } from '../lib/settings';
import { applyTheme } from '../lib/theme';
import { usePersisted } from '../lib/usePersisted';
import { TitleBar } from './TitleBar';
import { Navigation } from './Navigation';
import { ConsoleDrawer } from './ConsoleDrawer';
import { Toast } from './Toast';
import { TABS, type TabId } from './tabs';
import { PendingView } from '../views/PendingView';
import { PendingDialog, PendingDrawer } from './PendingOverlays';

export const MAX_CONSOLE_LINES = 500;

const NO_JAVA_REASON =
  'No encontramos Java instalado en tu PC. Minecraft necesita Java para poder ejecutarse; puedes instalar Eclipse Temurin Java 21 en 1 clic aquí mismo.';
export const DASHBOARD_JAVA_REASON =
  'Gestiona o instala Eclipse Temurin Java 21 / Java 17 directamente desde Quarn.';

export type DialogSlot = 'none' | 'newInstance' | 'addAccount' | 'settings';

export interface JavaRequest {
  major: number;
  reason: string;
  retry: { instanceId: string; name?: string } | null;
}

interface ToastState {
  text: string;
  serial: number;
}

// Replaces the view when the tab changes: the old one fades out upwards, the new one rises
// in; instantaneous under reduced motion and for the first view after start-up.
function ViewSwitcher({ tabKey, first, children }: { tabKey: string; first: boolean; children: ReactNode }) {
  const reduced = useReducedMotionFlag();
  return (
    <AnimatePresence mode="wait" initial={false}>
      <motion.div
        key={tabKey}
        className="absolute inset-0"
        initial={reduced || first ? false : presets.view.initial}
        animate={reduced ? { opacity: 1, y: 0, transition: instant } : { ...presets.view.animate, transition: standardSpring }}
        exit={reduced ? { opacity: 0, transition: instant } : presets.view.exit}
      >
        {children}
      </motion.div>
    </AnimatePresence>
  );
}

export function AppShell() {
  const inShell = isDesktopShell();

  const [tab, setTab] = useState<TabId>('dashboard');
  const [appVersion, setAppVersion] = useState('0.2.0');
  const [versionReady, setVersionReady] = useState(false);
  const [accountsStore, setAccountsStore] = useState<AccountsStore>({ activeAccountId: null, accounts: [] });
  const [activeSkin, setActiveSkin] = useState<string | null>(null);
  const [instances, setInstances] = useState<Instance[]>([]);
  const [installs, setInstalls] = useState<Record<string, InstallProgressPayload>>({});
  const [runningIds, setRunningIds] = useState<string[]>([]);
  const [consoleLines, setConsoleLines] = useState<GameLogPayload[]>([]);
  const [lastCrash, setLastCrash] = useState<GameCrashPayload | null>(null);
  const [errorFlag, setErrorFlag] = useState(false);
  const [importing, setImporting] = useState(false);
  const [dialog, setDialog] = useState<DialogSlot>('none');
  const [friendsOpen, setFriendsOpen] = useState(false);
  const [consoleOpen, setConsoleOpen] = useState(false);
  const [instanceToDelete, setInstanceToDelete] = useState<Instance | null>(null);
  const [deleteFiles, setDeleteFiles] = useState(false);
  const [javaReport, setJavaReport] = useState<JavaStatus | null>(null);
  const [javaProgress, setJavaProgress] = useState<JavaInstallProgressPayload | null>(null);
  const [javaRequest, setJavaRequest] = useState<JavaRequest | null>(null);
  const [toast, setToast] = useState<ToastState | null>(null);
  const [settings, setSettings] = usePersisted(PERSISTED.settings);
  const [unsavedSettings, setUnsavedSettings] = useState<Settings | null>(null);
  const [servers, setServers] = usePersisted(PERSISTED.servers);
  const [friends, setFriends] = usePersisted(PERSISTED.friends);
  const [playTime, setPlayTime] = usePersisted(PERSISTED.playTime);
  const launchAfterInstall = useRef(new Set<string>());
  // Instances whose install command is running and for which no progress event has come yet.
  const awaitingFirstEvent = useRef(new Set<string>());
  const firstView = useRef(true);

  const activeAccount = useMemo(() => {
    const list = accountsStore.accounts;
    return list.find((a) => a.id === accountsStore.activeAccountId) ?? list[0] ?? null;
  }, [accountsStore]);

  // Handlers registered once read the current account and settings through these.
  const activeAccountRef = useRef(activeAccount);
  activeAccountRef.current = activeAccount;
  const settingsRef = useRef(settings);
  settingsRef.current = settings;

  // ---- toast ----------------------------------------------------------------------------
  const toastTimer = useRef<number | undefined>(undefined);
  const serial = useRef(0);
  const notify = useCallback((text: string) => {
    if (!settingsRef.current.notificationsEnabled) return;
    window.clearTimeout(toastTimer.current);
    setToast({ text, serial: ++serial.current });
    toastTimer.current = window.setTimeout(() => setToast(null), 4500);
  }, []);
  const hideToast = useCallback(() => {
    window.clearTimeout(toastTimer.current);
    setToast(null);
  }, []);
  useEffect(() => () => window.clearTimeout(toastTimer.current), []);

  // ---- appearance -----------------------------------------------------------------------
  const appearanceSource = unsavedSettings ?? settings;
  const appearance: Appearance = {
    theme: appearanceSource.theme,
    accent: appearanceSource.accent,
    layoutMode: appearanceSource.layoutMode,
    compact: appearanceSource.compact,
    motion: appearanceSource.motion,
  };
  const { theme, accent, layoutMode, compact, motion: motionOn } = appearance;
  useEffect(() => {
    const a = { theme, accent, layoutMode, compact, motion: motionOn };
    applyTheme(a);
    if (theme !== 'system') return;
    let mql: MediaQueryList;
    try {
      mql = window.matchMedia('(prefers-color-scheme: light)');
    } catch {
      return;
    }
    const onChange = () => applyTheme(a);
    mql.addEventListener('change', onChange);
    return () => mql.removeEventListener('change', onChange);
  }, [theme, accent, layoutMode, compact, motionOn]);

  // ---- loading ----------------------------------------------------------------------------
  // Start-up loads quietly: its failures leave the empty list without a toast.
  const reloadInstances = useCallback(
    (quiet = false) => {
      if (!isDesktopShell()) return;
      api.instances.list().then(setInstances, (e) => {
        if (!quiet) notify(`No se pudieron cargar las instancias: ${errorText(e)}`);
      });
    },
    [notify],
  );

  const launch = useCallback(
    (instanceId: string, name?: string) => {
      const account = activeAccountRef.current;
      if (!account) {
        setDialog('addAccount');
        notify('Crea o selecciona una cuenta antes de jugar.');
        return;
      }
      setLastCrash(null);
      setErrorFlag(false);
      setRunningIds((ids) => (ids.includes(instanceId) ? ids : [...ids, instanceId]));
      notify(`Iniciando ${name ?? 'Minecraft'}...`);
      const s = settingsRef.current;
      api.minecraft
        .launch({ instanceId, accountId: account.id, ramMb: s.memoryGb * 1024, javaPath: s.javaPath })
        .catch((e) => {
          setRunningIds((ids) => ids.filter((id) => id !== instanceId));
          const text = errorText(e);
          const java = parseJavaMarker(text);
          if (java) {
            api.java.detect().then(setJavaReport, () => {});
            setJavaRequest({ major: java.major, reason: java.reason, retry: { instanceId, name } });
            return;
          }
          setErrorFlag(true);
          notify(text);
        });
    },
    [notify],
  );
  const launchRef = useRef(launch);
  launchRef.current = launch;

  const onInstallProgress = useCallback(
    (p: InstallProgressPayload) => {
      awaitingFirstEvent.current.delete(p.instanceId);
      setInstalls((t) => ({ ...t, [p.instanceId]: p }));
      if (p.status === 'installed') {
        reloadInstances();
        if (launchAfterInstall.current.delete(p.instanceId)) launchRef.current(p.instanceId);
      } else if (p.status === 'error' && p.error) {
        launchAfterInstall.current.delete(p.instanceId);
        const java = parseJavaMarker(p.error);
        if (java) setJavaRequest({ major: java.major, reason: java.reason, retry: null });
        else notify(`Error de instalación: ${p.error}`);
      }
    },
    [notify, reloadInstances],
  );

  // A failed install command that raised no event would leave the record queued for ever:
  // turn it into the error record the back end would have sent.
  const followInstallCommand = useCallback(
    (instanceId: string, command: Promise<unknown>) => {
      awaitingFirstEvent.current.add(instanceId);
      command.then(
        () => awaitingFirstEvent.current.delete(instanceId),
        (e) => {
          if (!awaitingFirstEvent.current.has(instanceId)) return;
          onInstallProgress({
            instanceId,
            status: 'error',
            phase: 'Error de instalación',
            percent: 0,
            currentFile: '',
            error: errorText(e),
          });
        },
      );
    },
    [onInstallProgress],
  );

  // Start-up: once per page load, only inside the desktop shell.
  useEffect(() => {
    if (!isDesktopShell()) return;
    api.appVersion().then(
      (v) => {
        setAppVersion(v);
        setVersionReady(true);
      },
      () => {},
    );
    api.auth.listAccounts().then(setAccountsStore, () => {});
    reloadInstances(true);
    api.minecraft.runningInstances().then(setRunningIds, () => {});
    api.java.detect().then(
      (report) => {
        setJavaReport(report);
        if (!report.hasAnyJava) setJavaRequest({ major: 21, reason: NO_JAVA_REASON, retry: null });
      },
      () => {},
    );

    const subscriptions = [
      api.events.onInstancesChanged(() => reloadInstances()),
      api.events.onJavaInstallProgress((p) => setJavaProgress(p)),
      api.events.onInstallProgress((p) => onInstallProgress(p)),
      api.events.onGameLog((p) => {
        if (p.level === 'ERROR') setErrorFlag(true);
        setConsoleLines((lines) => {
          const next = lines.length >= MAX_CONSOLE_LINES ? lines.slice(lines.length - MAX_CONSOLE_LINES + 1) : lines.slice();
          next.push(p);
          return next;
        });
      }),
      api.events.onGameCrash((p) => {
        setLastCrash(p);
        setErrorFlag(true);
        setConsoleOpen(true);
        notify(`Crash detectado: ${p.title}`);
      }),
      api.events.onGameExit((p: GameExitPayload) => {
        setRunningIds((ids) => ids.filter((id) => id !== p.instanceId));
        if (p.durationSeconds > 0) setPlayTime((t) => t + p.durationSeconds);
        reloadInstances();
      }),
    ];
    return () => {
      for (const s of subscriptions) s.then((unlisten) => unlisten()).catch(() => {});
    };
    // Runs once: the handlers reach current values through refs and stable callbacks.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Active skin image of the active account; a late answer for an older account is dropped.
  const activeId = activeAccount?.id ?? null;
  useEffect(() => {
    setActiveSkin(null);
    if (!activeId || !isDesktopShell()) return;
    let current = true;
    api.skins.getLocalSkin(activeId).then(
      (local) => {
        if (current) setActiveSkin(local?.skin?.dataUrl ?? null);
      },
      () => {
        if (current) setActiveSkin(null);
      },
    );
    return () => {
      current = false;
    };
  }, [activeId]);

  // ---- flows ------------------------------------------------------------------------------
  const install = useCallback(
    (instance: Instance) => {
      setInstalls((t) => ({ ...t, [instance.id]: queuedRecord(instance.id, 'Iniciando instalación...') }));
      followInstallCommand(
        instance.id,
        api.minecraft.install({
          instanceId: instance.id,
          mcVersion: instance.version,
          loader: instance.loader,
          loaderVersion: instance.loaderVersion,
          javaPath: settingsRef.current.javaPath,
        }),
      );
    },
    [followInstallCommand],
  );

  const stop = useCallback(
    (instanceId: string) => {
      api.minecraft.stop(instanceId).then(
        () => notify('Señal de detención enviada a Minecraft.'),
        (e) => notify(errorText(e)),
      );
    },
    [notify],
  );

  // The new-instance dialog creates the instance and starts its installation itself.
  const instanceCreated = useCallback(
    (instance: Instance, launchWhenInstalled: boolean, installCommand?: Promise<unknown>) => {
      if (launchWhenInstalled) launchAfterInstall.current.add(instance.id);
      setInstances((list) => [...list, instance]);
      setInstalls((t) => ({ ...t, [instance.id]: queuedRecord(instance.id, 'Preparando descarga...') }));
      if (installCommand) followInstallCommand(instance.id, installCommand);
      setTab('library');
      notify(`Instancia «${instance.name}» creada en disco. Descargando archivos...`);
    },
    [followInstallCommand, notify],
  );

  const selectAccount = useCallback(
    (accountId: string) => {
      api.auth.setActiveAccount(accountId).then(setAccountsStore, (e) => notify(errorText(e)));
    },
    [notify],
  );

  const removeAccount = useCallback(
    (accountId: string) => {
      api.auth.removeAccount(accountId).then(
        (store) => {
          setAccountsStore(store);
          notify('Cuenta eliminada.');
        },
        (e) => notify(errorText(e)),
      );
    },
    [notify],
  );

  const importLocalMrpack = useCallback(
    (path: string) => {
      setImporting(true);
      notify('Importando archivo .mrpack y creando instancia...');
      api.content
        .importLocalMrpack(path, settingsRef.current.javaPath)
        .then(
          (r) => {
            reloadInstances();
            notify(r.message);
          },
          (e) => notify(`No se pudo importar el modpack: ${errorText(e)}`),
        )
        .finally(() => setImporting(false));
    },
    [notify, reloadInstances],
  );

  const requestDelete = useCallback((instance: Instance) => {
    setDeleteFiles(false);
    setInstanceToDelete(instance);
  }, []);

  const confirmDelete = useCallback(() => {
    const target = instanceToDelete;
    if (!target) return;
    api.instances.delete(target.id, deleteFiles).then(
      (remaining) => {
        setInstances(remaining);
        setInstanceToDelete(null);
        setDeleteFiles(false);
        notify('Instancia eliminada.');
      },
      (e) => notify(errorText(e)),
    );
  }, [instanceToDelete, deleteFiles, notify]);

  const openFolder = useCallback(
    (id: string) => {
      api.instances.openFolder(id).catch((e) => notify(errorText(e)));
    },
    [notify],
  );

  const clearConsole = useCallback(() => {
    setConsoleLines([]);
    setLastCrash(null);
    setErrorFlag(false);
  }, []);

  const openDialog = useCallback((slot: DialogSlot) => setDialog(slot), []);
  const closeDialog = useCallback(() => {
    setDialog((d) => {
      if (d === 'settings') setUnsavedSettings(null);
      return 'none';
    });
  }, []);
  const saveSettings = useCallback(
    (next: Settings) => {
      setUnsavedSettings(null);
      setSettings(next);
      // The toast follows the record just saved, so turning notifications off shows none.
      settingsRef.current = next;
      setDialog('none');
      notify('Ajustes guardados.');
    },
    [notify, setSettings],
  );

  const selectTab = useCallback((id: TabId) => {
    setTab(id);
  }, []);

  const quick = quickInstance(instances, runningIds);
  const isFirstView = firstView.current;
  firstView.current = false;
  const activeTab = TABS.find((t) => t.id === tab) ?? TABS[0];

  return (
    <MotionProvider motionSetting={appearance.motion}>
      <div
        id="quarn-app"
        className={`quarn-surface relative flex h-full w-full flex-col overflow-hidden ${appearance.compact ? 'compact' : ''}`}
        data-layout={appearance.layoutMode === 'classic' ? 'classic' : 'modern'}
        data-importing={importing ? 'true' : 'false'}
      >
        <TitleBar
          accounts={accountsStore.accounts}
          activeAccount={activeAccount}
          activeSkin={activeSkin}
          appVersion={appVersion}
          versionReady={versionReady}
          quickInstance={quick}
          quickProgress={quick ? installs[quick.id] : undefined}
          quickRunning={quick ? runningIds.includes(quick.id) : false}
          anyRunning={runningIds.length > 0}
          errorFlag={errorFlag}
          consoleOpen={consoleOpen}
          onQuickPlay={(i) => launch(i.id, i.name)}
          onQuickStop={stop}
          onQuickInstall={install}
          onNewInstance={() => openDialog('newInstance')}
          onSelectAccount={selectAccount}
          onRemoveAccount={removeAccount}
          onAddAccount={() => openDialog('addAccount')}
          onToggleConsole={() => setConsoleOpen((o) => !o)}
        />
        <div className="relative flex min-h-0 flex-1">
          <Navigation
            layout={appearance.layoutMode}
            activeTab={tab}
            instances={instances}
            runningIds={runningIds}
            onSelectTab={selectTab}
            onNewInstance={() => openDialog('newInstance')}
            onOpenFriends={() => setFriendsOpen(true)}
            onOpenSettings={() => openDialog('settings')}
          />
          <main className="relative min-w-0 flex-1 overflow-hidden" aria-label={activeTab.label}>
            <ViewSwitcher tabKey={tab} first={isFirstView}>
              <PendingView tab={activeTab} inShell={inShell} />
            </ViewSwitcher>
          </main>
        </div>

        <PendingDialog open={dialog === 'newInstance'} title="Nueva instancia" onClose={closeDialog} />
        <PendingDialog open={dialog === 'addAccount'} title="Añadir cuenta" onClose={closeDialog} />
        <PendingDialog open={dialog === 'settings'} title="Ajustes" onClose={closeDialog} />
        <PendingDialog
          open={javaRequest !== null}
          title={javaRequest ? `Java ${javaRequest.major} requerido` : ''}
          subtitle="Runtime oficial Eclipse Temurin verificado con SHA-256"
          message={javaRequest?.reason}
          onClose={() => setJavaRequest(null)}
        />
        <PendingDrawer open={friendsOpen} title="Amigos" onClose={() => setFriendsOpen(false)} />
        <ConsoleDrawer
          open={consoleOpen}
          lines={consoleLines}
          lastCrash={lastCrash}
          instances={instances}
          runningIds={runningIds}
          onStop={stop}
          onClear={clearConsole}
          onClose={() => setConsoleOpen(false)}
          onNotify={notify}
        />
        <Toast toast={toast} onClose={hideToast} />
      </div>
    </MotionProvider>
  );
}
