// What the app shell knows about Java: the detection report, the progress of a managed
// installation, and the pending offer to install a Java version.
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { JavaInstallProgressPayload, JavaStatus } from '../../api/types';
import { useBackendEvent } from '../../lib/useBackendEvent';

const NO_JAVA_REASON =
  'No encontramos Java instalado en tu PC. Minecraft necesita Java para poder ejecutarse; puedes instalar Eclipse Temurin Java 21 en 1 clic aquí mismo.';

export interface JavaRequest {
  major: number;
  reason: string;
  retry: { instanceId: string; name?: string } | null;
}

export function useJava(inShell: boolean) {
  const [report, setReport] = useState<JavaStatus | null>(null);
  const [progress, setProgress] = useState<JavaInstallProgressPayload | null>(null);
  const [request, setRequest] = useState<JavaRequest | null>(null);

  useEffect(() => {
    if (!inShell) return;
    api.java.detect().then(
      (r) => {
        setReport(r);
        if (!r.hasAnyJava) setRequest({ major: 21, reason: NO_JAVA_REASON, retry: null });
      },
      () => {},
    );
  }, [inShell]);
  useBackendEvent(api.events.onJavaInstallProgress, setProgress);

  const redetect = useCallback(() => {
    api.java.detect().then(setReport, () => {});
  }, []);
  const clearRequest = useCallback(() => setRequest(null), []);

  return { report, progress, request, offer: setRequest, clearRequest, redetect };
}
