import { useCallback, useState } from 'react';
import { loadPersisted, writePersisted, type PersistedSpec } from './settings';

type SetAction<T> = T | ((current: T) => T);

/** A value bound to one local-storage key: loaded once, written whole on every change. */
export function usePersisted<T>(spec: PersistedSpec<T>): [T, (next: SetAction<T>) => void] {
  const [value, setValue] = useState<T>(() => loadPersisted(spec));
  const set = useCallback(
    (next: SetAction<T>) => {
      setValue((current) => {
        const resolved = typeof next === 'function' ? (next as (c: T) => T)(current) : next;
        writePersisted(spec.key, resolved);
        return resolved;
      });
    },
    [spec.key],
  );
  return [value, set];
}
