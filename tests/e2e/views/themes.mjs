// The themes a look test checks. CTest runs such a test file once per theme, side by side,
// naming the theme in QUARN_THEMES (comma-separated); unset, every theme is checked.
import assert from 'node:assert/strict';

export const ALL_THEMES = ['dark', 'oled', 'light'];

export function themesToCheck() {
  const themes = process.env.QUARN_THEMES?.split(',') ?? ALL_THEMES;
  for (const theme of themes) assert.ok(ALL_THEMES.includes(theme), `unknown theme ${theme} in QUARN_THEMES`);
  return themes;
}
