// Applies the appearance settings to the document's root element; the style sheet reacts
// to the accent variables and the data attributes set here.
import { layoutModeOf, themeValues, writePersisted, type Appearance } from './settings';

// What the page's first script puts back on the root element before the first frame is
// painted (read by the inline script of index.html, under this key).
export const FIRST_FRAME_KEY = 'quarn.first-frame.v1';

export function prefersLightScheme(): boolean {
  try {
    return window.matchMedia('(prefers-color-scheme: light)').matches;
  } catch {
    return false;
  }
}

export function applyTheme(appearance: Partial<Appearance>, root: HTMLElement = document.documentElement): void {
  const v = themeValues(appearance, prefersLightScheme());
  root.style.setProperty('--quarn-accent', v.accent);
  root.style.setProperty('--quarn-accent-rgb', v.accentRgb);
  root.style.setProperty('--quarn-accent-end', v.accentEnd);
  root.style.setProperty('--quarn-accent-text', v.accentText);
  root.style.setProperty('--quarn-on-accent', v.onAccent);
  root.style.setProperty('--quarn-accent-label-end', v.accentLabelEnd);
  root.setAttribute('data-theme', v.theme);
  root.setAttribute('data-compact', v.compact);
  root.style.colorScheme = v.colorScheme;
}

/** Keeps the look just applied to the root element for the next start's first frame. */
export function rememberAppearance(appearance: Partial<Appearance>, root: HTMLElement = document.documentElement): void {
  writePersisted(FIRST_FRAME_KEY, {
    style: root.getAttribute('style') ?? '',
    theme: root.getAttribute('data-theme'),
    system: appearance.theme === 'system',
    compact: root.getAttribute('data-compact'),
    layout: layoutModeOf(appearance.layoutMode),
  });
}
