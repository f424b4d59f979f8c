// Puts the keyboard focus on one field of a dialog once it has opened. The dialog frame
// first takes the focus itself (remembering where it came from), so the field takes it
// after that, in the next frame.
import { useEffect, type RefObject } from 'react';

export function useFocusOnOpen(ref: RefObject<HTMLElement | null>, when = true) {
  useEffect(() => {
    if (!when) return;
    const frame = requestAnimationFrame(() => ref.current?.focus({ preventScroll: true }));
    return () => cancelAnimationFrame(frame);
  }, [ref, when]);
}
