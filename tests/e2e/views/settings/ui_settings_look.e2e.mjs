// The settings dialog's every section in each theme at the window's two sizes: a screenshot of
// each, the contrast of its text, and the footer in view.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { closeHarness, settled } from '../harness.mjs';
import { findLowContrast } from '../contrast.mjs';
import { SECTIONS, openSettings, settings } from '../settings.mjs';
import { themesToCheck } from '../themes.mjs';
import { artifactsDir } from '../../lib/app.mjs';

after(closeHarness);

const themes = themesToCheck();

test(`every section in ${themes.join(', ')} and both window sizes: screenshots, text contrast and the footer in view`, async () => {
  const low = [];
  for (const theme of themes) {
    for (const [width, height] of [
      [1360, 860],
      [1000, 660],
    ]) {
      const app = await openSettings({ stored: settings({ theme, memoryGb: 6 }), responses: { has_curseforge_api_key: { ok: true } } });
      const { page } = app;
      try {
        await page.setViewportSize({ width, height });
        await page.evaluate(() => document.fonts.ready);
        for (const [id] of SECTIONS) {
          await app.section(id);
          if (id === 'java') await page.waitForSelector('[data-java-list]');
          await page.mouse.move(width - 60, height - 20);
          await settled(page);
          // the colours are the same at either size; the text is judged once
          if (width === 1360) low.push(...(await page.evaluate(findLowContrast)).map((l) => ({ theme, id, ...l })));
          await page.screenshot({ path: path.join(artifactsDir, `ui-${theme}-settings-${id}-${width}x${height}.png`) });
        }
        // the dialog fits the window: its footer stays in view
        const footer = await page.$eval('[data-settings-form] button:text-is("Guardar cambios")', (b) => b.getBoundingClientRect().bottom);
        assert.ok(footer <= height, `footer at ${footer} in a ${height} px window`);
      } finally {
        await page.setViewportSize({ width: 1360, height: 860 });
        await app.close();
      }
    }
  }
  assert.deepEqual(low, []);
});
