// Subscribes a handler to one back-end event for as long as the component lives (inside the
// desktop shell only); the handler always sees the component's latest values.
import { useEffect } from 'react';
import { isDesktopShell } from '../shell';
import { useLatest } from './useLatest';

type Handler = (...payload: never[]) => void;

export function useBackendEvent<H extends Handler>(subscribe: (handler: H) => Promise<() => void>, handler: H) {
  const latest = useLatest(handler);
  useEffect(() => {
    if (!isDesktopShell()) return;
    const subscription = subscribe(((...payload: never[]) => latest.current(...payload)) as H);
    return () => {
      subscription.then((unlisten) => unlisten()).catch(() => {});
    };
  }, [subscribe, latest]);
}
