// Escape anywhere in the window closes the open menu, drawer or dialog; every open one
// hears it, and the key's default action is suppressed.
import { useEffect } from 'react';
import { useLatest } from './useLatest';

export function useEscapeKey(active: boolean, onEscape: () => void) {
  const handler = useLatest(onEscape);
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      handler.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, handler]);
}
