// The view of the active tab, with what the app shell hands it; the flows every view may ask
// for (toast, play, stop, install, the new-instance dialog) come through the shell context.
import { DASHBOARD_JAVA_REASON, java21Request } from '../features/java/useJava';
import { Dashboard } from '../features/dashboard/Dashboard';
import type { AppShellModel } from './hooks/useAppShell';
import { ContentCentre, LibraryView, ScreenshotsView, ServersView, SkinStudio } from './lazyViews';
import type { TabId } from './tabs';

export function ActiveView({ tab, shell }: { tab: TabId; shell: AppShellModel }) {
  const { setTab, settings, instances, accounts } = shell;
  switch (tab) {
    case 'library':
      return (
        <LibraryView
          inShell={shell.inShell}
          loaded={instances.loaded}
          instances={instances.instances}
          memoryGb={settings.memoryGb}
          importing={shell.mrpackImport.importing}
          onImport={() => shell.mrpackImport.start(settings.javaPath)}
          onDelete={shell.deletion.request}
          onUpdated={instances.replace}
        />
      );
    case 'dashboard':
      return (
        <Dashboard
          username={accounts.active?.username ?? 'Explorador'}
          instancesLoaded={instances.loaded}
          instances={instances.instances}
          playSeconds={shell.session.playTime}
          memoryGb={settings.memoryGb}
          javaPath={settings.javaPath}
          javaReport={shell.java.report}
          onNavigate={setTab}
          onOpenJavaPrompt={() => shell.java.offer(java21Request(DASHBOARD_JAVA_REASON))}
          onInstanceCreated={() => {
            instances.reload();
            setTab('library');
          }}
        />
      );
    case 'skins':
      return <SkinStudio account={accounts.active} onSkinApplied={accounts.showSkin} />;
    case 'screenshots':
      return <ScreenshotsView instances={instances.instances} />;
    case 'servers':
      return <ServersView servers={shell.servers} onChange={shell.setServers} />;
    case 'content':
      return (
        <ContentCentre
          inShell={shell.inShell}
          instances={instances.instances}
          javaPath={settings.javaPath}
          onInstanceCreatedOrUpdated={(created) => {
            instances.reload();
            if (created) setTab('library');
          }}
        />
      );
    default:
      return null;
  }
}
