// Everything the app shell holds, one hook per concern, and the two wires between them: an
// `install-progress` goes to the instances (and a finished installation the user asked to
// play goes on to the launch flow), and a `game-exit` to the running games and then to the
// instance reload. The flows every view may ask for are gathered in `actions`.
import { useCallback, useMemo, useState } from 'react';
import { api } from '../../api/client';
import { useAccounts } from '../../features/accounts/useAccounts';
import { useInstances } from '../../features/instances/useInstances';
import { useJava } from '../../features/java/useJava';
import { useInstanceDeletion } from '../../features/library/useInstanceDeletion';
import { useMrpackImport } from '../../features/library/useMrpackImport';
import { PERSISTED, type Settings } from '../../lib/settings';
import type { ShellActions, ShellState } from '../../lib/shellContext';
import { useBackendEvent } from '../../lib/useBackendEvent';
import { useLatest } from '../../lib/useLatest';
import { usePersisted } from '../../lib/usePersisted';
import { isDesktopShell } from '../../shell';
import { chooseTab, FIRST_CHOICE } from '../tabChoice';
import type { TabId } from '../tabs';
import { useAppearance } from './useAppearance';
import { useAppVersion } from './useAppVersion';
import { useDialogSlot } from './useDialogSlot';
import { useGameSession } from './useGameSession';
import { useMarkSettledAndPreloadViews } from './useMarkSettledAndPreloadViews';
import { useToast } from './useToast';

export function useAppShell() {
  const inShell = isDesktopShell();
  const [settings, setSettings] = usePersisted(PERSISTED.settings);
  const [tabChoice, setTabChoice] = useState(FIRST_CHOICE);
  const setTab = useCallback((next: TabId) => setTabChoice((choice) => chooseTab(choice, next)), []);
  const dialogs = useDialogSlot();
  const appearance = useAppearance(dialogs.unsaved ?? settings);
  const toast = useToast(settings.notificationsEnabled);
  const { notify } = toast;
  const [friendsOpen, setFriendsOpen] = useState(false);
  const [consoleOpen, setConsoleOpen] = useState(false);
  const [servers, setServers] = usePersisted(PERSISTED.servers);
  const [friends, setFriends] = usePersisted(PERSISTED.friends);

  const appVersion = useAppVersion(inShell);
  const java = useJava(inShell, notify);
  const accounts = useAccounts(inShell, notify);
  const session = useGameSession({
    inShell,
    notify,
    activeAccount: accounts.active,
    settings,
    offerJava: java.offer,
    redetectJava: java.redetect,
    needAccount: () => dialogs.open('addAccount'),
    crashed: () => setConsoleOpen(true),
  });
  const instances = useInstances(inShell, notify, java.offer);
  useBackendEvent(api.events.onInstallProgress, (p) => {
    if (instances.progress(p)) session.launch(p.instanceId);
  });
  useBackendEvent(api.events.onGameExit, (p) => {
    session.exited(p);
    instances.reload();
  });
  useMarkSettledAndPreloadViews(accounts.loaded && instances.loaded);
  const deletion = useInstanceDeletion(notify, instances.replaceAll);
  const mrpackImport = useMrpackImport(notify, instances.reload);

  // One object for the page's life: each flow reads the state of the moment it runs.
  const latest = useLatest({ session, instances, settings, dialogs });
  const actions = useMemo<ShellActions>(
    () => ({
      notify,
      launch: (instanceId, name) => latest.current.session.launch(instanceId, name),
      stop: (instanceId) => latest.current.session.stop(instanceId),
      install: (instance) => latest.current.instances.install(instance, latest.current.settings.javaPath),
      openNewInstance: () => latest.current.dialogs.open('newInstance'),
    }),
    [notify, latest],
  );
  const { runningIds } = session;
  const { installs } = instances;
  const state = useMemo<ShellState>(() => ({ runningIds, installs }), [runningIds, installs]);

  // The toast follows the notification setting stored before this save.
  const saveSettings = (next: Settings) => {
    dialogs.preview(null);
    setSettings(next);
    dialogs.close('settings');
    notify('Ajustes guardados.');
  };

  return {
    inShell,
    settings,
    saveSettings,
    tab: tabChoice.tab,
    tabChoice,
    setTab,
    dialogs,
    appearance,
    toast,
    friendsOpen,
    setFriendsOpen,
    consoleOpen,
    setConsoleOpen,
    servers,
    setServers,
    friends,
    setFriends,
    appVersion,
    java,
    accounts,
    session,
    instances,
    deletion,
    mrpackImport,
    actions,
    state,
  };
}

export type AppShellModel = ReturnType<typeof useAppShell>;
