// Running games and their console: the running ids, the console lines (at most 500, held in a
// log of their own so that a busy game re-renders only the open console), the last crash and the
// error flag, the play-time total, and the launch and stop flows. A game's exit is handed to
// `exited` (the app shell reloads the instances with it).
import { useCallback, useEffect, useState } from 'react';
import { api, errorText } from '../../api/client';
import type { Account, GameCrashPayload, GameExitPayload } from '../../api/types';
import { parseJavaMarker, type JavaRequest } from '../../lib/javaMarker';
import { PERSISTED, type Settings } from '../../lib/settings';
import { useBackendEvent } from '../../lib/useBackendEvent';
import { useLatest } from '../../lib/useLatest';
import { usePersisted } from '../../lib/usePersisted';
import { createConsoleLog } from '../consoleLog';
import type { Notify } from '../../lib/notify';

interface SessionContext {
  inShell: boolean;
  notify: Notify;
  activeAccount: Account | null;
  settings: Settings;
  offerJava: (r: JavaRequest) => void;
  redetectJava: () => void;
  needAccount: () => void;
  crashed: () => void;
}

export function useGameSession(context: SessionContext) {
  const ctx = useLatest(context);
  const [runningIds, setRunningIds] = useState<string[]>([]);
  const [log] = useState(createConsoleLog);
  const [lastCrash, setLastCrash] = useState<GameCrashPayload | null>(null);
  const [errorFlag, setErrorFlag] = useState(false);
  const [playTime, setPlayTime] = usePersisted(PERSISTED.playTime);

  useEffect(() => {
    if (!context.inShell) return;
    api.minecraft.runningInstances().then(setRunningIds, () => {});
  }, [context.inShell]);

  useBackendEvent(api.events.onGameLog, (p) => {
    if (p.level === 'ERROR') setErrorFlag(true);
    log.add(p);
  });
  useBackendEvent(api.events.onGameCrash, (p) => {
    setLastCrash(p);
    setErrorFlag(true);
    ctx.current.crashed();
    ctx.current.notify(`Crash detectado: ${p.title}`, 'error');
  });
  const exited = (p: GameExitPayload) => {
    setRunningIds((ids) => ids.filter((id) => id !== p.instanceId));
    if (p.durationSeconds > 0) setPlayTime((t) => t + p.durationSeconds);
  };

  // Reads the account and settings of the moment it runs, not of when it was created.
  const launch = (instanceId: string, name?: string) => {
      const { activeAccount, settings, notify } = ctx.current;
      if (!activeAccount) {
        ctx.current.needAccount();
        notify('Crea o selecciona una cuenta antes de jugar.');
        return;
      }
      setLastCrash(null);
      setErrorFlag(false);
      setRunningIds((ids) => (ids.includes(instanceId) ? ids : [...ids, instanceId]));
      notify(`Iniciando ${name ?? 'Minecraft'}...`);
      api.minecraft
        .launch({ instanceId, accountId: activeAccount.id, ramMb: settings.memoryGb * 1024, javaPath: settings.javaPath })
        .catch((e) => {
          setRunningIds((ids) => ids.filter((id) => id !== instanceId));
          const text = errorText(e);
          const java = parseJavaMarker(text);
          if (java) {
            ctx.current.redetectJava();
            ctx.current.offerJava({ ...java, retry: { instanceId, name } });
            return;
          }
          setErrorFlag(true);
          ctx.current.notify(text, 'error');
        });
  };

  const stop = (instanceId: string) => {
    api.minecraft.stop(instanceId).then(
      () => ctx.current.notify('Señal de detención enviada a Minecraft.'),
      (e) => ctx.current.notify(errorText(e), 'error'),
    );
  };

  const clearConsole = useCallback(() => {
    log.clear();
    setLastCrash(null);
    setErrorFlag(false);
  }, [log]);

  return { runningIds, log, lastCrash, errorFlag, playTime, launch, stop, exited, clearConsole };
}
