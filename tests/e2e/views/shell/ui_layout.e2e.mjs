// The shell's layout against a mock bridge: the classic side bar at the minimum window size, the
// light theme's cards, dark blocks on dark tiles, and the width of a view in a maximised window.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, msAccount, offlineAccount, openApp, settled, startupResponses } from '../harness.mjs';
import { openLibrary, settings } from '../views.mjs';

after(closeHarness);

const focusedRow = (page) => page.evaluate(() => document.activeElement?.dataset.accountRow ?? document.activeElement?.textContent.trim());
const third = { id: 'acc-third', username: 'Tercera', kind: 'offline', createdAt: 3 };

describe('layout and look', () => {
  test('at the minimum window size the classic side bar shows all four recent instances whole', async () => {
    const list = Array.from({ length: 5 }, (_, i) => instance({ name: `Reciente ${i}` }));
    const app = await openApp({ responses: startupResponses({ instances: list }), storage: { 'quarn.settings.v2': settings({ layoutMode: 'classic' }) } });
    try {
      for (const height of [660, 700, 860]) {
        await app.page.setViewportSize({ width: 1000, height });
        await app.page.waitForSelector('nav [data-recent]');
        await settled(app.page);
        const fit = await app.page.evaluate(() => {
          const recents = [...document.querySelectorAll('nav [data-recent]')];
          const area = recents[0].parentElement.getBoundingClientRect();
          return { count: recents.length, overflow: recents.map((r) => r.getBoundingClientRect().bottom - area.bottom) };
        });
        assert.equal(fit.count, 4);
        assert.ok(fit.overflow.every((o) => o <= 0), `${height}: ${fit.overflow}`);
      }
    } finally {
      await app.page.setViewportSize({ width: 1360, height: 860 });
      await app.close();
    }
  });

  test('cards are opaque in the light theme; block outlines are light on the dark themes', async () => {
    for (const [theme, card, edge] of [
      ['light', 'rgb(255, 255, 255)', 'rgb(0, 0, 0)'],
      ['dark', 'rgba(24, 28, 37, 0.92)', 'rgb(255, 255, 255)'],
      ['oled', 'rgba(14, 16, 21, 0.96)', 'rgb(255, 255, 255)'],
    ]) {
      const app = await openApp({
        responses: startupResponses({ instances: [instance({ icon: 'block:obsidian' })] }),
        storage: { 'quarn.settings.v2': settings({ theme }) },
      });
      try {
        await openLibrary(app.page);
        const seen = await app.page.evaluate(() => [
          getComputedStyle(document.querySelector('.sk-card')).backgroundColor,
          getComputedStyle(document.querySelector('nav [data-recent] .block-icon-edge')).stroke,
        ]);
        assert.deepEqual(seen, [card, edge], theme);
      } finally {
        await app.close();
      }
    }
  });

  test('in a maximised window the view keeps a readable width in the middle', async () => {
    const app = await openApp({ responses: startupResponses({ instances: [instance(), instance(), instance()] }) });
    const { page } = app;
    try {
      for (const [width, height] of [[1000, 660], [1920, 1080], [2560, 1440]]) {
        await page.setViewportSize({ width, height });
        await openLibrary(page);
        const box = await page.evaluate(() => {
          const view = document.querySelector('[data-view="library"]').getBoundingClientRect();
          const column = document.querySelector('[data-view="library"] .quarn-view-column').getBoundingClientRect();
          return { width: column.width, left: column.left - view.left, right: view.right - column.right };
        });
        assert.ok(box.width <= 1480, `${width}: ${box.width}`);
        assert.ok(Math.abs(box.left - box.right) <= 1, `${width}: centred (${box.left}, ${box.right})`);
        assert.equal(await page.getAttribute('[data-instance-list]', 'data-columns'), width === 1000 ? '2' : '3');
      }
    } finally {
      await page.setViewportSize({ width: 1360, height: 860 });
      await app.close();
    }
  });
});
