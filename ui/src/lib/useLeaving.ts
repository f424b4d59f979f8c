// An overlay that closes stays in the page while it fades out and leaves at a fixed time after
// the close. The time does not wait for the animation to report its end: the engine does not
// always deliver that, and an overlay that never left kept its transparent backdrop over the
// window, swallowing every click.
import { useEffect, useState } from 'react';

export function useLeaving(open: boolean, exitSeconds: number): { shown: boolean; leaving: boolean } {
  const [shown, setShown] = useState(open);
  if (open && !shown) setShown(true);
  useEffect(() => {
    if (open || !shown) return;
    const timer = window.setTimeout(() => setShown(false), exitSeconds * 1000);
    return () => window.clearTimeout(timer);
  }, [open, shown, exitSeconds]);
  return { shown: shown || open, leaving: shown && !open };
}
