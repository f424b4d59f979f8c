// The import of a local Modrinth modpack file as a new instance; the flag lives in the app
// shell so that it survives a change of tab.
import { useCallback, useRef, useState } from 'react';
import { api, errorText } from '../../api/client';
import { isDesktopShell, pickOneFile } from '../../shell';
import type { Notify } from '../../lib/notify';

export function useMrpackImport(notify: Notify, reloadInstances: () => void) {
  const [importing, setImporting] = useState(false);
  // A second press while the file dialog is still open must not start a second import.
  const active = useRef(false);

  const start = useCallback(
    async (javaPath: string) => {
      if (!isDesktopShell() || active.current) return;
      active.current = true;
      const path = await pickOneFile({
        title: 'Importar modpack (.mrpack)',
        filters: [{ name: 'Modrinth Modpack', extensions: ['mrpack'] }],
      }).catch(() => null);
      if (!path) {
        active.current = false;
        return;
      }
      setImporting(true);
      notify('Importando archivo .mrpack y creando instancia...');
      try {
        const result = await api.modrinth.importLocalMrpack(path, javaPath);
        reloadInstances();
        notify(result.message);
      } catch (e) {
        notify(`No se pudo importar el modpack: ${errorText(e)}`, 'error');
      } finally {
        active.current = false;
        setImporting(false);
      }
    },
    [notify, reloadInstances],
  );

  return { importing, start };
}
