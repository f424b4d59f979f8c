// One opening of a dialog. Every opening gets a number of its own: the dialog's content is keyed
// by it, so it starts fresh each time, and its busy state belongs to it, so the busy state of a
// closed dialog does not reach the next opening. A request that answers after its opening ended
// (the dialog was closed, or opened again, perhaps for another record) keeps what it changed on
// disk but leaves the dialog alone: it asks `isCurrent` before it closes or fills anything.
//
//   const session = useDialogSession(instance?.id ?? null);
//   <Modal open={session.open} onClose={() => !session.busy && onClose()}>
//     <Form key={session.id} session={session} />   // Form: session.setBusy(true); ...
//   </Modal>                                          //   if (session.isCurrent()) onClose();
import { useLayoutEffect, useRef, useState } from 'react';

export interface DialogSession {
  /** The number of this opening; 0 before the first. */
  id: number;
  open: boolean;
  /** Whether a request of this opening runs. */
  busy: boolean;
  /** Marks this opening busy or idle; does nothing once it has ended. */
  setBusy: (busy: boolean) => void;
  /** Whether this opening is still the one shown. */
  isCurrent: () => boolean;
}

/**
 * `openKey` is null while the dialog is closed, else what it shows (any text; a new text counts
 * as a new opening, as when the dialog is opened for another record).
 */
export function useDialogSession(openKey: string | null): DialogSession {
  const [opening, setOpening] = useState({ key: openKey, id: openKey === null ? 0 : 1 });
  let current = opening;
  if (opening.key !== openKey) {
    current = { key: openKey, id: openKey === null ? opening.id : opening.id + 1 };
    setOpening(current);
  }
  const [busyId, setBusyId] = useState<number | null>(null);
  const shown = useRef(current);
  useLayoutEffect(() => {
    shown.current = current;
  });

  const id = current.id;
  const open = current.key !== null;
  return {
    id,
    open,
    busy: open && busyId === id,
    setBusy: (busy) => setBusyId((b) => (busy ? (shown.current.id === id ? id : b) : b === id ? null : b)),
    isCurrent: () => shown.current.key !== null && shown.current.id === id,
  };
}
