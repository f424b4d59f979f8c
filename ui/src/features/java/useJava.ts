// What the app shell knows about Java: the detection report, the progress of a managed
// installation, and the pending offer to install a Java version.
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { JavaInstallation, JavaInstallProgressPayload, JavaStatus } from '../../api/types';
import type { JavaRequest } from '../../lib/javaMarker';
import { useBackendEvent } from '../../lib/useBackendEvent';
import type { Notify } from '../../lib/notify';

const NO_JAVA_REASON =
  'No encontramos Java instalado en tu PC. Minecraft necesita Java para poder ejecutarse; puedes instalar Eclipse Temurin Java 21 en 1 clic aquí mismo.';
export const DASHBOARD_JAVA_REASON = 'Gestiona o instala Eclipse Temurin Java 21 / Java 17 directamente desde Quarn.';

/** A request for Java 21 that no launch waits for (start-up, dashboard). */
export function java21Request(reason: string): JavaRequest {
  return { major: 21, reason, retry: null };
}

export function useJava(inShell: boolean, notify: Notify) {
  const [report, setReport] = useState<JavaStatus | null>(null);
  const [progress, setProgress] = useState<JavaInstallProgressPayload | null>(null);
  const [request, setRequest] = useState<JavaRequest | null>(null);

  useEffect(() => {
    if (!inShell) return;
    api.java.detect().then(
      (r) => {
        setReport(r);
        if (!r.hasAnyJava) setRequest(java21Request(NO_JAVA_REASON));
      },
      () => {},
    );
  }, [inShell]);
  useBackendEvent(api.events.onJavaInstallProgress, setProgress);

  // A failed detection leaves the previous report in place.
  const redetect = useCallback(() => {
    api.java.detect().then(setReport, () => {});
  }, []);
  const clearRequest = useCallback(() => setRequest(null), []);

  const installed = useCallback(
    (runtime: JavaInstallation) => {
      notify(`Java ${runtime.majorVersion} instalado correctamente en Quarn.`);
      redetect();
    },
    [notify, redetect],
  );

  return { report, progress, request, offer: setRequest, clearRequest, redetect, installed };
}
