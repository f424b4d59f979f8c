// Once the first data is on screen in its final fonts: marks that moment (read by the start-up
// benchmark through the page's performance timeline) and starts loading the other views.
import { useEffect } from 'react';
import { preloadViews } from '../lazyViews';

export function useMarkSettledAndPreloadViews(settled: boolean) {
  useEffect(() => {
    if (!settled) return;
    document.fonts.ready.then(() => {
      if (performance.getEntriesByName('quarn-settled').length > 0) return;
      performance.mark('quarn-settled');
      preloadViews();
    });
  }, [settled]);
}
