// One request at a time, with its busy state and its error text. A second request while one
// runs is ignored (a flag, not the busy state, so that two presses before the next drawing
// still make one request). In a dialog the busy state is the dialog session's, and a request
// that answers after its opening ended is told so (`shown` false): it keeps what it changed but
// leaves the dialog alone, and its failure is not written into a dialog no longer shown.
//
//   const request = useRequest(session);
//   request.run(() => api.instances.update(payload), {
//     done: (updated, shown) => { onSaved(updated); if (shown) onClose(); },
//   });                                    // a failure lands in request.error
//   <ErrorBox text={request.error} />
import { useRef, useState } from 'react';
import { errorText } from '../api/client';
import type { DialogSession } from './useDialogSession';

export interface RequestHandlers<T> {
  /** The answer, and whether the dialog opening that asked is still shown. */
  done?: (answer: T, shown: boolean) => void;
  /** The failure's text; without this handler it becomes the error (while shown). */
  failed?: (text: string, shown: boolean) => void;
}

export interface Request {
  busy: boolean;
  error: string;
  setError: (text: string) => void;
  /** Runs `call` unless a request runs already; the error is cleared as it starts. */
  run: <T>(call: () => Promise<T>, handlers?: RequestHandlers<T>) => Promise<void>;
}

/** `session`: the dialog's (else the busy state is the hook's own); `initialError`: shown until the first request. */
export function useRequest(session?: Pick<DialogSession, 'busy' | 'setBusy' | 'isCurrent'>, initialError = ''): Request {
  const [ownBusy, setOwnBusy] = useState(false);
  const [error, setError] = useState(initialError);
  const running = useRef(false);
  const setBusy = session ? session.setBusy : setOwnBusy;
  const shown = () => (session ? session.isCurrent() : true);

  const run = async <T,>(call: () => Promise<T>, handlers: RequestHandlers<T> = {}) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      const answer = await call();
      handlers.done?.(answer, shown());
    } catch (e) {
      const text = errorText(e);
      if (handlers.failed) handlers.failed(text, shown());
      else if (shown()) setError(text);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return { busy: session ? session.busy : ownBusy, error, setError, run };
}
