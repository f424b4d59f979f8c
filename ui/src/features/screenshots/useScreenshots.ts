// The screenshots of every instance as the back end lists them, reloaded on demand, and their
// deletion (one at a time).
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText } from '../../api/client';
import type { ScreenshotEntry } from '../../api/types';
import { useShell } from '../../lib/shellContext';
import { useLatest } from '../../lib/useLatest';

export function useScreenshots(inShell: boolean) {
  const notify = useLatest(useShell().notify);
  const [screenshots, setScreenshots] = useState<ScreenshotEntry[]>([]);
  // Outside the shell nothing is loaded, so there is nothing to wait for.
  const [loading, setLoading] = useState(inShell);
  const [deleting, setDeleting] = useState<string | null>(null);
  const deletingNow = useRef(false);

  // Loads are not numbered: "Actualizar" is disabled while one runs.
  const load = useCallback(() => {
    if (!inShell) return;
    api.screenshots
      .list()
      .then(setScreenshots, (e) => notify.current(`No se pudieron cargar las capturas: ${errorText(e)}`))
      .finally(() => setLoading(false));
  }, [inShell, notify]);
  useEffect(load, [load]);
  const reload = () => {
    if (!inShell) return;
    setLoading(true);
    load();
  };

  /** Deletes one picture; `removed` runs once it is gone (whatever the back end answered). */
  const remove = useCallback(
    (entry: ScreenshotEntry, removed: (entry: ScreenshotEntry) => void) => {
      if (deletingNow.current) return;
      deletingNow.current = true;
      setDeleting(entry.id);
      api.screenshots
        .delete(entry.instanceId, entry.fileName)
        .then(
          () => {
            setScreenshots((list) => list.filter((e) => e.id !== entry.id));
            removed(entry);
            notify.current(`Captura «${entry.fileName}» eliminada.`);
          },
          (e) => notify.current(errorText(e)),
        )
        .finally(() => {
          deletingNow.current = false;
          setDeleting(null);
        });
    },
    [notify],
  );

  return { screenshots, loading, reload, deleting, remove };
}
