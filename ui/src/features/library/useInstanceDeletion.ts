// The delete confirmation the app shell holds: the instance asked about, whether its folder
// goes too (cleared on every new request), the deletion itself and, in the dialog, why it was
// refused (a game of the instance still running, from this launcher or another one).
import { useCallback, useState } from 'react';
import { api } from '../../api/client';
import type { Instance } from '../../api/types';
import type { Notify } from '../../lib/notify';
import { useRequest } from '../../lib/useRequest';

export function useInstanceDeletion(notify: Notify, onRemaining: (instances: Instance[]) => void) {
  const [target, setTarget] = useState<Instance | null>(null);
  const [deleteFiles, setDeleteFiles] = useState(false);
  const { busy, error, setError, run } = useRequest();

  const request = useCallback(
    (instance: Instance) => {
      setDeleteFiles(false);
      setError('');
      setTarget(instance);
    },
    [setError],
  );
  const cancel = useCallback(() => setTarget(null), []);
  const chooseDeleteFiles = useCallback(
    (value: boolean) => {
      setDeleteFiles(value);
      setError('');
    },
    [setError],
  );

  // One deletion at a time; a failure leaves the dialog open with its choice and says why there.
  const confirm = useCallback(() => {
    if (!target) return;
    void run(() => api.instances.delete(target.id, deleteFiles), {
      done: (remaining) => {
        onRemaining(remaining);
        setTarget(null);
        setDeleteFiles(false);
        notify('Instancia eliminada.');
      },
    });
  }, [target, run, deleteFiles, onRemaining, notify]);

  return { target, deleteFiles, busy, error, setDeleteFiles: chooseDeleteFiles, request, cancel, confirm };
}
