// Applies the appearance settings to the document's root element; the style sheet reacts
// to the accent variables and the data attributes set here.
import { themeValues, type Appearance } from './settings';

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
