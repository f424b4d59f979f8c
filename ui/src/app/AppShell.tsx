// The root view: the title bar, the navigation and the active view, the overlays and the
// toast. Its state lives in the hooks of ./hooks, one per concern.
import { useEffect, useState, type ReactNode } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { isDesktopShell } from '../shell';
import { quickInstance } from '../lib/instances';
import { MotionProvider, instant, presets, standardSpring, useReducedMotionFlag } from '../lib/motion';
import { PERSISTED, type Settings } from '../lib/settings';
import { usePersisted } from '../lib/usePersisted';
import { PendingView } from '../views/PendingView';
import { ContentCentre } from '../features/content/ContentCentre';
import { SettingsDialog } from '../features/settings/SettingsDialog';
import { ConsoleDrawer } from './ConsoleDrawer';
import { useAccounts } from './hooks/useAccounts';
import { useAppearance } from './hooks/useAppearance';
import { useAppVersion } from './hooks/useAppVersion';
import { useGameSession } from './hooks/useGameSession';
import { useInstances } from './hooks/useInstances';
import { useJava } from './hooks/useJava';
import { useToast } from './hooks/useToast';
import { Navigation } from './Navigation';
import { PendingDialog, PendingDrawer } from './PendingOverlays';
import { TABS, type TabId } from './tabs';
import { TitleBar } from './TitleBar';
import { Toast } from './Toast';

export type DialogSlot = 'none' | 'newInstance' | 'addAccount' | 'settings';

// Replaces the view when the tab changes: the old one fades out upwards, the new one rises
// in; instantaneous under reduced motion and for the first view after start-up.
function ViewSwitcher({ tabKey, children }: { tabKey: string; children: ReactNode }) {
  const reduced = useReducedMotionFlag();
  return (
    <AnimatePresence mode="wait" initial={false}>
      <motion.div
        key={tabKey}
        className="absolute inset-0"
        initial={reduced ? false : presets.view.initial}
        animate={reduced ? { opacity: 1, y: 0, transition: instant } : { ...presets.view.animate, transition: standardSpring }}
        exit={reduced ? { opacity: 0, transition: instant } : presets.view.exit}
      >
        {children}
      </motion.div>
    </AnimatePresence>
  );
}

// Marks the moment the first data is on screen in its final fonts (read by the start-up
// benchmark through the page's performance timeline).
function useSettledMark(settled: boolean) {
  useEffect(() => {
    if (!settled) return;
    document.fonts.ready.then(() => {
      if (performance.getEntriesByName('quarn-settled').length === 0) performance.mark('quarn-settled');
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

  const appVersion = useAppVersion(inShell);
  const java = useJava(inShell);
  const accounts = useAccounts(inShell, notify);
  const instances = useInstances(inShell, notify, java.offer);
  const session = useGameSession({
    inShell,
    notify,
    activeAccount: accounts.active,
    settings,
    reloadInstances: instances.reload,
    offerJava: java.offer,
    redetectJava: java.redetect,
    needAccount: () => setDialog('addAccount'),
    crashed: () => setConsoleOpen(true),
  });
  useSettledMark(accounts.loaded && instances.loaded);

  const quick = quickInstance(instances.instances, session.runningIds);
  const activeTab = TABS.find((t) => t.id === tab) ?? TABS[0];
  const closeDialog = () => setDialog('none');
  const closeSettings = () => {
    setUnsaved(null);
    setDialog('none');
  };
  // The toast follows the notification setting stored before this save.
  const saveSettings = (next: Settings) => {
    setUnsaved(null);
    setSettings(next);
    setDialog('none');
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
          onNewInstance={() => setDialog('newInstance')}
          onSelectAccount={accounts.select}
          onRemoveAccount={accounts.remove}
          onAddAccount={() => setDialog('addAccount')}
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
            onNewInstance={() => setDialog('newInstance')}
            onOpenFriends={() => setFriendsOpen(true)}
            onOpenSettings={() => setDialog('settings')}
          />
          <main className="relative min-w-0 flex-1 overflow-hidden" aria-label={activeTab.label}>
            <ViewSwitcher tabKey={tab}>
              {tab === 'content' ? (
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
              ) : (
                <PendingView tab={activeTab} inShell={inShell} />
              )}
            </ViewSwitcher>
          </main>
        </div>

        <PendingDialog open={dialog === 'newInstance'} title="Nueva instancia" onClose={closeDialog} />
        <PendingDialog open={dialog === 'addAccount'} title="Añadir cuenta" onClose={closeDialog} />
        <SettingsDialog
          open={dialog === 'settings'}
          stored={settings}
          appVersion={appVersion.text}
          javaProgress={java.progress}
          onPreview={setUnsaved}
          onSave={saveSettings}
          onClose={closeSettings}
        />
        <PendingDialog
          open={java.request !== null}
          title={java.request ? `Java ${java.request.major} requerido` : ''}
          subtitle="Runtime oficial Eclipse Temurin verificado con SHA-256"
          message={java.request?.reason}
          onClose={java.clearRequest}
        />
        <PendingDrawer open={friendsOpen} title="Amigos" onClose={() => setFriendsOpen(false)} />
        <ConsoleDrawer
          open={consoleOpen}
          lines={session.lines}
          lastCrash={session.lastCrash}
          instances={instances.instances}
          runningIds={session.runningIds}
          onStop={session.stop}
          onClear={session.clearConsole}
          onClose={() => setConsoleOpen(false)}
          onNotify={notify}
        />
        <Toast toast={toast} besideDrawer={consoleOpen} onClose={hideToast} />
      </div>
    </MotionProvider>
  );
}
