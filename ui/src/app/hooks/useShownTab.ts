// The visit whose view the view area shows. A chosen tab whose view's code has not come yet asks
// for it at once, and the area keeps showing the view it has until that code is here: it is
// never empty, and the new view then comes in whole, with its usual entrance.
import { useEffect, useState } from 'react';
import { loadView, viewReady } from '../lazyViews';
import type { TabChoice } from '../tabChoice';

export function useShownTab(chosen: TabChoice): TabChoice {
  const [shown, setShown] = useState(chosen);
  if (chosen !== shown && viewReady(chosen.tab)) setShown(chosen);

  useEffect(() => {
    if (chosen === shown) return;
    let current = true;
    // a chunk that fails to load still gets its switch, as a view whose code is here would
    const show = () => {
      if (current) setShown(chosen);
    };
    loadView(chosen.tab).then(show, show);
    return () => {
      current = false;
    };
  }, [chosen, shown]);

  return shown;
}
