// The delete confirmation the app shell holds: the instance asked about, whether its folder
// goes too (cleared on every new request), and the deletion itself.
import { useCallback, useState } from 'react';
import { api, errorText } from '../../api/client';
import type { Instance } from '../../api/types';
import type { Notify } from '../../app/hooks/useToast';

export function useInstanceDeletion(notify: Notify, onRemaining: (instances: Instance[]) => void) {
  const [target, setTarget] = useState<Instance | null>(null);
  const [deleteFiles, setDeleteFiles] = useState(false);
  const [busy, setBusy] = useState(false);

  const request = useCallback((instance: Instance) => {
    setDeleteFiles(false);
    setTarget(instance);
  }, []);
  const cancel = useCallback(() => setTarget(null), []);

  // One deletion at a time; a failure leaves the dialog open with its choice.
  const confirm = useCallback(() => {
    if (!target || busy) return;
    setBusy(true);
    api.instances
      .delete(target.id, deleteFiles)
      .then(
        (remaining) => {
          onRemaining(remaining);
          setTarget(null);
          setDeleteFiles(false);
          notify('Instancia eliminada.');
        },
        (e) => notify(errorText(e), 'error'),
      )
      .finally(() => setBusy(false));
  }, [target, busy, deleteFiles, onRemaining, notify]);

  return { target, deleteFiles, busy, setDeleteFiles, request, cancel, confirm };
}
