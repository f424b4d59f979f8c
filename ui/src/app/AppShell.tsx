// The root view: the title bar, the navigation and the active view, the overlays and the
// toast. Its state lives in hooks, one per concern (./hooks and the feature folders), gathered
// by useAppShell; the flows every view may ask for reach the views through the shell context.
import { MotionProvider } from '../lib/motion';
import { ShellActionsContext, ShellStateContext } from '../lib/shellContext';
import { ActiveView } from './ActiveView';
import { useAppShell } from './hooks/useAppShell';
import { useShownTab } from './hooks/useShownTab';
import { Navigation } from './Navigation';
import { Overlays } from './Overlays';
import { visitKey } from './tabChoice';
import { TABS } from './tabs';
import { TitleBar } from './TitleBar';
import { Toast } from './Toast';
import { ViewSwitcher } from './ViewSwitcher';

export function AppShell() {
  const shell = useAppShell();
  const { appearance, dialogs, session, tab } = shell;
  // the navigation marks the chosen tab at once; the view area may still show the previous
  // view for the moment the chosen one's code takes to come
  const shown = useShownTab(shell.tabChoice);
  const shownLabel = (TABS.find((t) => t.id === shown.tab) ?? TABS[0]).label;

  return (
    <MotionProvider motionSetting={appearance.motion}>
      <ShellActionsContext.Provider value={shell.actions}>
        <ShellStateContext.Provider value={shell.state}>
          <div
            id="quarn-app"
            className={`quarn-surface relative flex h-full w-full flex-col overflow-hidden ${appearance.compact ? 'compact' : ''}`}
            data-layout={appearance.layoutMode}
          >
            <TitleBar
              appVersion={shell.appVersion}
              accounts={shell.accounts}
              instances={shell.instances}
              gameConsole={{ open: shell.consoleOpen, errorFlag: session.errorFlag, toggle: () => shell.setConsoleOpen((o) => !o) }}
              onAddAccount={() => dialogs.open('addAccount')}
            />
            <div className="relative flex min-h-0 flex-1">
              <Navigation
                layout={appearance.layoutMode}
                activeTab={tab}
                instancesLoaded={shell.instances.loaded}
                instances={shell.instances.instances}
                onSelectTab={shell.setTab}
                onOpenFriends={() => shell.setFriendsOpen(true)}
                onOpenSettings={() => dialogs.open('settings')}
              />
              <main className="relative min-w-0 flex-1 overflow-hidden" aria-label={shownLabel}>
                <ViewSwitcher viewKey={visitKey(shown)}>
                  <ActiveView tab={shown.tab} shell={shell} />
                </ViewSwitcher>
              </main>
            </div>
            <Overlays shell={shell} />
            <Toast toast={shell.toast.toast} besideDrawer={shell.consoleOpen} onClose={shell.toast.hide} />
          </div>
        </ShellStateContext.Provider>
      </ShellActionsContext.Provider>
    </MotionProvider>
  );
}
