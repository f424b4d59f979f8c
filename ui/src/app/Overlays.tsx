// The app shell's overlays, stacked in this order (their layers are in components/layers.ts):
// the dialogs of the shared slot, the Java dialog, the two drawers and the delete
// confirmation (the toast lies above them all).
import { AddAccountDialog } from '../features/accounts/AddAccountDialog';
import { FriendsDrawer } from '../features/friends/FriendsDrawer';
import { NewInstanceDialog } from '../features/instances/NewInstanceDialog';
import { JavaDialog } from '../features/java/JavaDialog';
import { DeleteInstanceDialog } from '../features/library/DeleteInstanceDialog';
import { SettingsDialog } from '../features/settings/SettingsDialog';
import { ConsoleDrawer } from './ConsoleDrawer';
import type { AppShellModel } from './hooks/useAppShell';

export function Overlays({ shell }: { shell: AppShellModel }) {
  const { dialogs, instances, session, java, deletion, settings } = shell;
  return (
    <>
      <NewInstanceDialog
        open={dialogs.dialog === 'newInstance'}
        onCreated={(instance, startAfter) => {
          instances.created(instance, startAfter);
          shell.setTab('library');
        }}
        onInstall={(instance) => instances.install(instance, settings.javaPath, 'Preparando descarga...')}
        onClose={() => dialogs.close('newInstance')}
      />
      <AddAccountDialog
        open={dialogs.dialog === 'addAccount'}
        onAccounts={shell.accounts.update}
        onClose={() => dialogs.close('addAccount')}
      />
      <SettingsDialog
        open={dialogs.dialog === 'settings'}
        stored={settings}
        appVersion={shell.appVersion.text}
        javaProgress={java.progress}
        onPreview={dialogs.preview}
        onSave={shell.saveSettings}
        onClose={dialogs.closeSettings}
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
        open={shell.friendsOpen}
        friends={shell.friends}
        onChangeFriends={shell.setFriends}
        onOpenSettings={() => dialogs.open('settings')}
        onClose={() => shell.setFriendsOpen(false)}
      />
      <ConsoleDrawer
        open={shell.consoleOpen}
        log={session.log}
        lastCrash={session.lastCrash}
        instances={instances.instances}
        onClear={session.clearConsole}
        onClose={() => shell.setConsoleOpen(false)}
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
    </>
  );
}
