// The root view: the title bar, the navigation and the active view, the overlays and the
// toast. Its state lives in hooks, one per concern (./hooks and the feature folders).
import { Suspense, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { AnimatePresence, motion, useIsPresent } from 'motion/react';
import { api, errorText } from '../api/client';
import { isDesktopShell } from '../shell';
import { quickInstance } from '../lib/instances';
import { MotionProvider, ViewEnteredContext, instant, presets, standardSpring, useReducedMotionFlag } from '../lib/motion';
import { PERSISTED, type Settings } from '../lib/settings';
import { usePersisted } from '../lib/usePersisted';
import { AddAccountDialog } from '../features/accounts/AddAccountDialog';
import { useAccounts } from '../features/accounts/useAccounts';
import { NewInstanceDialog } from '../features/instances/NewInstanceDialog';
import { useInstances } from '../features/instances/useInstances';
import { JavaDialog } from '../features/java/JavaDialog';
import { useJava } from '../features/java/useJava';
import { DeleteInstanceDialog } from '../features/library/DeleteInstanceDialog';
import { useInstanceDeletion } from '../features/library/useInstanceDeletion';
import { useMrpackImport } from '../features/library/useMrpackImport';
import { Dashboard } from '../features/dashboard/Dashboard';
import { FriendsDrawer } from '../features/friends/FriendsDrawer';
import { SettingsDialog } from '../features/settings/SettingsDialog';
import { ConsoleDrawer } from './ConsoleDrawer';
import { ContentCentre, LibraryView, ScreenshotsView, ServersView, SkinStudio, preloadViews } from './lazyViews';
import { useAppearance } from './hooks/useAppearance';
import { useAppVersion } from './hooks/useAppVersion';
import { useGameSession } from './hooks/useGameSession';
import { useToast } from './hooks/useToast';
import { Navigation } from './Navigation';
import { TABS, type TabId } from './tabs';
import { TitleBar } from './TitleBar';
import { Toast } from './Toast';

const JAVA_PROMPT_REASON = 'Gestiona o instala Eclipse Temurin Java 21 / Java 17 directamente desde Quarn.';

export type DialogSlot = 'none' | 'newInstance' | 'addAccount' | 'settings';

// Replaces the view when the tab changes: the old one fades out upwards, then the new one
// rises in; instantaneous under reduced motion and for the first view after start-up. The
// new view is built at once, unseen beneath the fading one, so its first frame is ready when
// the fade ends instead of being built only then.
function ViewSwitcher({ tabKey, children }: { tabKey: string; children: ReactNode }) {
  const reduced = useReducedMotionFlag();
  const [firstKey] = useState(tabKey);
  const [switched, setSwitched] = useState(false);
  if (tabKey !== firstKey && !switched) setSwitched(true);
  return (
    <AnimatePresence initial={false}>
      <ViewLayer key={tabKey} animated={switched && !reduced}>
        {children}
      </ViewLayer>
    </AnimatePresence>
  );
}

const VIEW_EXIT_SECONDS = presets.view.exit.transition.duration;

// One view in the switcher. While it leaves it takes no input and is hidden from assistive
// technology; an entering view waits for the leaving one's fade before it rises, and tells
// its content when it has arrived.
function ViewLayer({ animated, children }: { animated: boolean; children: ReactNode }) {
  const present = useIsPresent();
  const [entered, setEntered] = useState(!animated);
  return (
    <motion.div
      className="absolute inset-0"
      inert={!present}
      aria-hidden={present ? undefined : true}
      initial={animated ? presets.view.initial : false}
      animate={
        animated
          ? { ...presets.view.animate, transition: { ...standardSpring, delay: VIEW_EXIT_SECONDS } }
          : { opacity: 1, y: 0, transition: instant }
      }
      exit={animated ? presets.view.exit : { opacity: 0, transition: instant }}
      onAnimationComplete={() => setEntered(true)}
    >
      <ViewEnteredContext.Provider value={entered}>
        <Suspense fallback={null}>{children}</Suspense>
      </ViewEnteredContext.Provider>
    </motion.div>
  );
}

// Marks the moment the first data is on screen in its final fonts (read by the start-up
// benchmark through the page's performance timeline); the other views load after it.
function useSettledMark(settled: boolean) {
  useEffect(() => {
    if (!settled) return;
    document.fonts.ready.then(() => {
      if (performance.getEntriesByName('quarn-settled').length > 0) return;
      performance.mark('quarn-settled');
      preloadViews();
    });
  }, [settled]);
}

export function AppShell() {
  const inShell = isDesktopShell();
  const [settings, setSettings] = usePersisted(PERSISTED.settings);
  const [tab, setTab] = useState<TabId>('dashboard');
  const [dialog, setDialog] = useState<DialogSlot>('none');
  // The settings dialog's working copy: it drives the appearance while the dialog is open.
  const [unsaved, setUnsaved] = useState<Settings | null>(null);
  const appearance = useAppearance(dialog === 'settings' && unsaved ? unsaved : settings);
  const { toast, notify, hide: hideToast } = useToast(settings.notificationsEnabled);
  const [friendsOpen, setFriendsOpen] = useState(false);
  const [consoleOpen, setConsoleOpen] = useState(false);
  const [servers, setServers] = usePersisted(PERSISTED.servers);
  const [friends, setFriends] = usePersisted(PERSISTED.friends);

  const appVersion = useAppVersion(inShell);
  const java = useJava(inShell, notify);
  const accounts = useAccounts(inShell, notify);
  // An instance asked to start after its installation starts when that reports "installed";
  // the launch flow belongs to the session, which needs the instances first.
  const launchRef = useRef<(instanceId: string) => void>(() => {});
  const instances = useInstances(inShell, notify, java.offer, launchRef);
  const session = useGameSession({
    inShell,
    notify,
    activeAccount: accounts.active,
    settings,
    reloadInstances: instances.reload,
    offerJava: java.offer,
    redetectJava: java.redetect,
    needAccount: () => openDialog('addAccount'),
    crashed: () => setConsoleOpen(true),
  });
  useLayoutEffect(() => {
    launchRef.current = session.launch;
  });
  useSettledMark(accounts.loaded && instances.loaded);
  const deletion = useInstanceDeletion(notify, instances.replaceAll);
  const mrpackImport = useMrpackImport(notify, instances.reload);

  const quick = quickInstance(instances.instances, session.runningIds);
  const activeTab = TABS.find((t) => t.id === tab) ?? TABS[0];
  // Opening a dialog of the shared slot replaces the one open, and drops the settings' preview
  // with it; each dialog closes only itself, never the one that took its place.
  const openDialog = (slot: DialogSlot) => {
    if (slot === dialog) return;
    setUnsaved(null);
    setDialog(slot);
  };
  const closeDialog = (slot: DialogSlot) => () => setDialog((open) => (open === slot ? 'none' : open));
  const closeSettings = () => {
    setUnsaved(null);
    closeDialog('settings')();
  };
  // The toast follows the notification setting stored before this save.
  const saveSettings = (next: Settings) => {
    setUnsaved(null);
    setSettings(next);
    closeDialog('settings')();
    notify('Ajustes guardados.');
  };

  return (
    <MotionProvider motionSetting={appearance.motion}>
      <div
        id="quarn-app"
        className={`quarn-surface relative flex h-full w-full flex-col overflow-hidden ${appearance.compact ? 'compact' : ''}`}
        data-layout={appearance.layoutMode === 'classic' ? 'classic' : 'modern'}
      >
        <TitleBar
          appVersion={appVersion}
          accountsLoaded={accounts.loaded}
          accounts={accounts.accounts}
          activeAccount={accounts.active}
          activeSkin={accounts.activeSkin}
          instancesLoaded={instances.loaded}
          quickInstance={quick}
          quickProgress={quick ? instances.installs[quick.id] : undefined}
          quickRunning={quick ? session.runningIds.includes(quick.id) : false}
          anyRunning={session.runningIds.length > 0}
          errorFlag={session.errorFlag}
          consoleOpen={consoleOpen}
          onQuickPlay={(i) => session.launch(i.id, i.name)}
          onQuickStop={session.stop}
          onQuickInstall={(i) => instances.install(i, settings.javaPath)}
          onNewInstance={() => openDialog('newInstance')}
          onSelectAccount={accounts.select}
          onRemoveAccount={accounts.remove}
          onAddAccount={() => openDialog('addAccount')}
          onToggleConsole={() => setConsoleOpen((o) => !o)}
        />
        <div className="relative flex min-h-0 flex-1">
          <Navigation
            layout={appearance.layoutMode}
            activeTab={tab}
            instancesLoaded={instances.loaded}
            instances={instances.instances}
            runningIds={session.runningIds}
            onSelectTab={setTab}
            onNewInstance={() => openDialog('newInstance')}
            onOpenFriends={() => setFriendsOpen(true)}
            onOpenSettings={() => openDialog('settings')}
          />
          <main className="relative min-w-0 flex-1 overflow-hidden" aria-label={activeTab.label}>
            <ViewSwitcher tabKey={tab}>
              {tab === 'library' ? (
                <LibraryView
                  inShell={inShell}
                  loaded={instances.loaded}
                  instances={instances.instances}
                  installs={instances.installs}
                  runningIds={session.runningIds}
                  memoryGb={settings.memoryGb}
                  importing={mrpackImport.importing}
                  onImport={() => mrpackImport.start(settings.javaPath)}
                  onNewInstance={() => openDialog('newInstance')}
                  onPlay={(i) => session.launch(i.id, i.name)}
                  onStop={session.stop}
                  onInstall={(i) => instances.install(i, settings.javaPath)}
                  onOpenFolder={(id) => api.instances.openFolder(id).catch((e) => notify(errorText(e), 'error'))}
                  onDelete={deletion.request}
                  onUpdated={instances.replace}
                  onNotify={notify}
                />
              ) : tab === 'dashboard' ? (
                <Dashboard
                  username={accounts.active?.username ?? 'Explorador'}
                  instancesLoaded={instances.loaded}
                  instances={instances.instances}
                  runningIds={session.runningIds}
                  playSeconds={session.playTime}
                  memoryGb={settings.memoryGb}
                  javaPath={settings.javaPath}
                  javaReport={java.report}
                  installs={instances.installs}
                  onNavigate={setTab}
                  onOpenNewInstance={() => openDialog('newInstance')}
                  onOpenJavaPrompt={() => java.offer({ major: 21, reason: JAVA_PROMPT_REASON, retry: null })}
                  onPlayInstance={(i) => session.launch(i.id, i.name)}
                  onStopInstance={session.stop}
                  onInstallInstance={(i) => instances.install(i, settings.javaPath)}
                  onInstanceCreated={() => {
                    instances.reload();
                    setTab('library');
                  }}
                  onNotify={notify}
                />
              ) : tab === 'skins' ? (
                <SkinStudio account={accounts.active} onSkinApplied={accounts.showSkin} onNotify={notify} />
              ) : tab === 'screenshots' ? (
                <ScreenshotsView instances={instances.instances} onNotify={notify} />
              ) : tab === 'servers' ? (
                <ServersView servers={servers} onChange={setServers} onNotify={notify} />
              ) : tab === 'content' ? (
                <ContentCentre
                  inShell={inShell}
                  instances={instances.instances}
                  installs={instances.installs}
                  javaPath={settings.javaPath}
                  onInstanceCreatedOrUpdated={(created) => {
                    instances.reload();
                    if (created) setTab('library');
                  }}
                  onNotify={notify}
                />
              ) : null}
            </ViewSwitcher>
          </main>
        </div>

        <NewInstanceDialog
          open={dialog === 'newInstance'}
          onCreated={(instance, startAfter) => {
            instances.created(instance, startAfter);
            setTab('library');
          }}
          onInstall={(instance) => instances.install(instance, settings.javaPath, 'Preparando descarga...')}
          onClose={closeDialog('newInstance')}
        />
        <AddAccountDialog open={dialog === 'addAccount'} onAccounts={accounts.update} onClose={closeDialog('addAccount')} />
        <SettingsDialog
          open={dialog === 'settings'}
          stored={settings}
          appVersion={appVersion.text}
          javaProgress={java.progress}
          onPreview={setUnsaved}
          onSave={saveSettings}
          onClose={closeSettings}
        />
        <JavaDialog
          request={java.request}
          report={java.report}
          progress={java.progress}
          onInstalled={java.installed}
          onRetry={(retry) => session.launch(retry.instanceId, retry.name)}
          onClose={java.clearRequest}
        />
        <FriendsDrawer
          open={friendsOpen}
          friends={friends}
          onChangeFriends={setFriends}
          onOpenSettings={() => openDialog('settings')}
          onClose={() => setFriendsOpen(false)}
        />
        <ConsoleDrawer
          open={consoleOpen}
          log={session.log}
          lastCrash={session.lastCrash}
          instances={instances.instances}
          runningIds={session.runningIds}
          onStop={session.stop}
          onClear={session.clearConsole}
          onClose={() => setConsoleOpen(false)}
          onNotify={notify}
        />
        <DeleteInstanceDialog
          instance={deletion.target}
          deleteFiles={deletion.deleteFiles}
          busy={deletion.busy}
          error={deletion.error}
          onDeleteFilesChange={deletion.setDeleteFiles}
          onConfirm={deletion.confirm}
          onClose={deletion.cancel}
        />
        <Toast toast={toast} besideDrawer={consoleOpen} onClose={hideToast} />
      </div>
    </MotionProvider>
  );
}
