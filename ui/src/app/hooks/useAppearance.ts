// Applies the appearance settings to the document, again whenever they change and, for
// the "system" theme, whenever the operating system switches between light and dark.
import { useEffect } from 'react';
import { layoutModeOf, type Appearance, type Settings } from '../../lib/settings';
import { applyTheme, rememberAppearance } from '../../lib/theme';

export function useAppearance(settings: Settings): Appearance {
  const { theme, accent, compact, motion } = settings;
  const layoutMode = layoutModeOf(settings.layoutMode);
  useEffect(() => {
    const appearance = { theme, accent, layoutMode, compact, motion };
    applyTheme(appearance);
    rememberAppearance(appearance);
    if (theme !== 'system') return;
    let mql: MediaQueryList;
    try {
      mql = window.matchMedia('(prefers-color-scheme: light)');
    } catch {
      return;
    }
    const onChange = () => applyTheme(appearance);
    mql.addEventListener('change', onChange);
    return () => mql.removeEventListener('change', onChange);
  }, [theme, accent, layoutMode, compact, motion]);
  return { theme, accent, layoutMode, compact, motion };
}
