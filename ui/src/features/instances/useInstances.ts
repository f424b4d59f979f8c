// The instance list and the install progress of every instance: loaded at start-up,
// reloaded on `instances-changed`, updated by each `install-progress` handed to `progress`, the
// install flow and the new-instance flow, and by the records the views hand back.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText } from '../../api/client';
import type { InstallProgressPayload, Instance } from '../../api/types';
import { queuedRecord } from '../../lib/instances';
import { parseJavaMarker, type JavaRequest } from '../../lib/javaMarker';
import { isDesktopShell } from '../../shell';
import { useBackendEvent } from '../../lib/useBackendEvent';
import type { Notify } from '../../lib/notify';

export function useInstances(inShell: boolean, notify: Notify, offerJava: (r: JavaRequest) => void) {
  const [instances, setInstances] = useState<Instance[]>([]);
  // Until the first answer the views show nothing of the instances, not an empty state.
  const [loaded, setLoaded] = useState(!inShell);
  const [installs, setInstalls] = useState<Record<string, InstallProgressPayload>>({});
  // Instances whose install command runs and for which no progress event has come yet.
  const awaitingFirstEvent = useRef(new Set<string>());
  // Instances to start as soon as their installation reports "installed".
  const launchAfterInstall = useRef(new Set<string>());

  // Start-up loads quietly: its failure leaves the empty list without a toast.
  const reload = useCallback(
    (quiet = false) => {
      if (!isDesktopShell()) return;
      api.instances
        .list()
        .then(setInstances, (e) => {
          if (!quiet) notify(`No se pudieron cargar las instancias: ${errorText(e)}`, 'error');
        })
        .finally(() => setLoaded(true));
    },
    [notify],
  );
  useEffect(() => reload(true), [reload]);

  // Answers whether the instance is now to be started: it was asked to start after its
  // installation, and that reports "installed".
  const progress = useCallback(
    (p: InstallProgressPayload): boolean => {
      awaitingFirstEvent.current.delete(p.instanceId);
      setInstalls((t) => ({ ...t, [p.instanceId]: p }));
      if (p.status === 'installed') {
        reload();
        return launchAfterInstall.current.delete(p.instanceId);
      }
      if (p.status === 'error' && p.error) {
        launchAfterInstall.current.delete(p.instanceId);
        const java = parseJavaMarker(p.error);
        if (java) offerJava({ ...java, retry: null });
        else notify(`Error de instalación: ${p.error}`, 'error');
      }
      return false;
    },
    [notify, offerJava, reload],
  );
  useBackendEvent(api.events.onInstancesChanged, () => reload());

  // A failed install command that raised no event would leave the record queued for ever:
  // it becomes the error record the back end would have sent. A new instance waits under
  // its own phase text.
  const install = useCallback(
    (instance: Instance, javaPath: string, phase = 'Iniciando instalación...') => {
      setInstalls((t) => ({ ...t, [instance.id]: queuedRecord(instance.id, phase) }));
      awaitingFirstEvent.current.add(instance.id);
      api.minecraft
        .install({
          instanceId: instance.id,
          mcVersion: instance.version,
          loader: instance.loader,
          loaderVersion: instance.loaderVersion,
          javaPath,
        })
        .then(
          () => awaitingFirstEvent.current.delete(instance.id),
          (e) => {
            if (!awaitingFirstEvent.current.has(instance.id)) return;
            progress({
              instanceId: instance.id,
              status: 'error',
              phase: 'Error de instalación',
              percent: 0,
              currentFile: '',
              error: errorText(e),
            });
          },
        );
    },
    [progress],
  );

  // The new-instance dialog created the instance and started its installation itself.
  const created = useCallback(
    (instance: Instance, startAfterInstall: boolean) => {
      if (startAfterInstall) launchAfterInstall.current.add(instance.id);
      setInstances((list) => [...list.filter((i) => i.id !== instance.id), instance]);
      setInstalls((t) => ({ ...t, [instance.id]: queuedRecord(instance.id, 'Preparando descarga...') }));
      notify(`Instancia «${instance.name}» creada en disco. Descargando archivos...`);
    },
    [notify],
  );

  // A record a view got back from the back end replaces the one with the same id.
  const replace = useCallback((updated: Instance) => {
    setInstances((list) => list.map((i) => (i.id === updated.id ? updated : i)));
  }, []);

  return { instances, loaded, installs, reload, progress, install, created, replace, replaceAll: setInstances };
}
