// Shell behaviour a new user ran into, against a mock bridge: the account menu's keyboard,
// focus and removal, the classic side bar at the minimum window size, the light theme's
// cards, dark blocks on dark tiles, and the width of a view in a maximised window.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, msAccount, offlineAccount, openApp, settled, startupResponses } from './ui/harness.mjs';
import { openLibrary, settings } from './ui/views.mjs';

after(closeHarness);

const focusedRow = (page) => page.evaluate(() => document.activeElement?.dataset.accountRow ?? document.activeElement?.textContent.trim());
const third = { id: 'acc-third', username: 'Tercera', kind: 'offline', createdAt: 3 };

describe('account menu', () => {
  test('opens on the active account, moves with the arrow keys, rings the focused row, and Escape returns to the button', async () => {
    const app = await openApp({ responses: startupResponses({ accounts: [offlineAccount, msAccount, third], active: msAccount.id }) });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await page.focus('[aria-label="Selector de cuenta"]');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[role="menu"]');
      await page.waitForFunction(() => document.activeElement?.dataset.accountRow === 'acc-ms');
      const walk = [];
      for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'Home', 'ArrowUp', 'End']) {
        await page.keyboard.press(key);
        walk.push(await focusedRow(page));
      }
      assert.deepEqual(walk, ['acc-third', 'Añadir cuenta', 'acc-offline', 'Añadir cuenta', 'acc-offline', 'Añadir cuenta', 'Añadir cuenta']);
      await page.keyboard.press('Home');
      const ring = await page.evaluate(() => {
        const s = getComputedStyle(document.activeElement);
        return [s.outlineStyle, s.outlineWidth, s.outlineOffset, s.outlineColor];
      });
      assert.deepEqual(ring.slice(0, 3), ['solid', '2px', '2px']);
      assert.equal(ring[3], 'rgb(14, 165, 233)');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="menu"]', { state: 'detached' });
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Selector de cuenta');
    } finally {
      await app.close();
    }
  });

  test('after a removal the row that slid under the pointer cannot be removed by the next click', async () => {
    const app = await openApp({
      responses: {
        ...startupResponses({ accounts: [offlineAccount, msAccount, third], active: offlineAccount.id }),
        remove_account: { ok: { activeAccountId: msAccount.id, accounts: [msAccount, third] } },
      },
    });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await page.click('[aria-label="Selector de cuenta"]');
      await page.hover('[data-account-row="acc-offline"]');
      const button = await page.locator('[aria-label="Quitar Alex_01"]').boundingBox();
      const x = button.x + button.width / 2;
      const y = button.y + button.height / 2;
      await page.mouse.click(x, y);
      await page.waitForFunction(() => document.querySelectorAll('[data-account-row]').length === 2);
      await settled(page);
      // NotchFan's row now lies where Alex_01's was; its remove button is under the pointer
      assert.equal(await page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.closest('[data-account-row]')?.dataset.accountRow, [x, y]), 'acc-ms');
      await page.mouse.click(x, y);
      await page.mouse.dblclick(x, y);
      await settled(page);
      assert.equal((await app.calls('remove_account')).length, 1);
      assert.equal((await app.calls('set_active_account')).length, 0, 'nor does the press choose the row');
      assert.ok(await page.$('[data-account-row="acc-ms"]'));
      assert.equal(await page.getAttribute('[aria-label="Quitar NotchFan"]', 'data-armed'), 'false');

      // leaving the list and coming back is a deliberate choice again
      await page.mouse.move(x, y - 200);
      await page.hover('[data-account-row="acc-ms"]');
      await page.click('[aria-label="Quitar NotchFan"]');
      await page.waitForFunction(() => window.__mock.calls.filter((c) => c.command === 'remove_account').length === 2);
      assert.deepEqual((await app.calls('remove_account')).map((c) => c.args.accountId), ['acc-offline', 'acc-ms']);
    } finally {
      await app.close();
    }
  });

  test('the keyboard removes an account with Enter on its remove button, and the focus stays on a row', async () => {
    const app = await openApp({
      responses: {
        ...startupResponses({ accounts: [offlineAccount, msAccount], active: offlineAccount.id }),
        remove_account: { ok: { activeAccountId: msAccount.id, accounts: [msAccount] } },
      },
    });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await page.focus('[aria-label="Selector de cuenta"]');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.activeElement?.dataset.accountRow === 'acc-offline');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Quitar Alex_01');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelectorAll('[data-account-row]').length === 1);
      assert.deepEqual((await app.calls('remove_account'))[0].args, { accountId: offlineAccount.id });
      assert.equal((await app.calls('set_active_account')).length, 0, 'Enter on the button is not a choice of the row');
      assert.equal(await focusedRow(page), 'acc-ms');
    } finally {
      await app.close();
    }
  });
});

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
