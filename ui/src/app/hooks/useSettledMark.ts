// Marks the moment the first data is on screen in its final fonts (read by the start-up
// benchmark through the page's performance timeline); the other views load after it.
import { useEffect } from 'react';
import { preloadViews } from '../lazyViews';

export function useSettledMark(settled: boolean) {
  useEffect(() => {
    if (!settled) return;
    document.fonts.ready.then(() => {
      if (performance.getEntriesByName('quarn-settled').length > 0) return;
      performance.mark('quarn-settled');
      preloadViews();
    });
  }, [settled]);
}
