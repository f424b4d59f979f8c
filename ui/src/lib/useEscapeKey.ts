// Escape anywhere in the window closes the open menu, drawer or dialog; every open one
// hears it, and the key's default action is suppressed. The listener is attached in the same
// commit that puts the dialog in the page, so a key pressed as soon as it shows is heard.
import { useLayoutEffect } from 'react';
import { useLatest } from './useLatest';

export function useEscapeKey(active: boolean, onEscape: () => void) {
  const handler = useLatest(onEscape);
  useLayoutEffect(() => {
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
