// The delete confirmation the app shell holds: the instance asked about, whether its folder
// goes too (cleared on every new request), the deletion itself and, in the dialog, why it was
// refused (a game of the instance still running, from this launcher or another one).
import { useCallback, useState } from 'react';
import { api, errorText } from '../../api/client';
import type { Instance } from '../../api/types';
import type { Notify } from '../../app/hooks/useToast';

export function useInstanceDeletion(notify: Notify, onRemaining: (instances: Instance[]) => void) {
  const [target, setTarget] = useState<Instance | null>(null);
  const [deleteFiles, setDeleteFiles] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const request = useCallback((instance: Instance) => {
    setDeleteFiles(false);
    setError('');
    setTarget(instance);
  }, []);
  const cancel = useCallback(() => setTarget(null), []);
  const chooseDeleteFiles = useCallback((value: boolean) => {
    setDeleteFiles(value);
    setError('');
  }, []);

  // One deletion at a time; a failure leaves the dialog open with its choice and says why there.
  const confirm = useCallback(() => {
    if (!target || busy) return;
    setBusy(true);
    setError('');
    api.instances
      .delete(target.id, deleteFiles)
      .then(
        (remaining) => {
          onRemaining(remaining);
          setTarget(null);
          setDeleteFiles(false);
          notify('Instancia eliminada.');
        },
        (e) => setError(errorText(e)),
      )
      .finally(() => setBusy(false));
  }, [target, busy, deleteFiles, onRemaining, notify]);

  return { target, deleteFiles, busy, error, setDeleteFiles: chooseDeleteFiles, request, cancel, confirm };
}
