// The themes a look spec checks. CTest runs such a spec once per theme, side by side, naming
// it in QUARN_THEMES (comma-separated); unset, the spec checks every theme.
import assert from 'node:assert/strict';

export const ALL_THEMES = ['dark', 'oled', 'light'];

export function themesToCheck() {
  const themes = process.env.QUARN_THEMES?.split(',') ?? ALL_THEMES;
  for (const theme of themes) assert.ok(ALL_THEMES.includes(theme), `unknown theme ${theme} in QUARN_THEMES`);
  return themes;
}
