// One toast at a time: a new text replaces the current one and restarts its 4.5 s timer;
// nothing is shown while notifications are off.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Notify, ToastKind } from '../../lib/notify';
import { useLatest } from '../../lib/useLatest';

export interface ToastState {
  text: string;
  kind: ToastKind;
  serial: number;
}

const TOAST_MS = 4500;

export function useToast(notificationsEnabled: boolean) {
  const enabled = useLatest(notificationsEnabled);
  const [toast, setToast] = useState<ToastState | null>(null);
  const timer = useRef<number | undefined>(undefined);
  const serial = useRef(0);

  const notify = useCallback<Notify>(
    (text, kind = 'info') => {
      if (!enabled.current) return;
      window.clearTimeout(timer.current);
      setToast({ text, kind, serial: ++serial.current });
      timer.current = window.setTimeout(() => setToast(null), TOAST_MS);
    },
    [enabled],
  );
  const hide = useCallback(() => {
    window.clearTimeout(timer.current);
    setToast(null);
  }, []);
  useEffect(() => () => window.clearTimeout(timer.current), []);

  return { toast, notify, hide };
}
