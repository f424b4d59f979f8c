// The title bar's account menu against a mock bridge: its keyboard, focus and removal.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, msAccount, offlineAccount, openApp, settled, startedUp, startupResponses } from '../harness.mjs';

after(closeHarness);

const focusedRow = (page) => page.evaluate(() => document.activeElement?.dataset.accountRow ?? document.activeElement?.textContent.trim());
const third = { id: 'acc-third', username: 'Tercera', kind: 'offline', createdAt: 3 };

describe('account menu', () => {
  test('opens on the active account, moves with the arrow keys, rings the focused row, and Escape returns to the button', async () => {
    const app = await openApp({ responses: startupResponses({ accounts: [offlineAccount, msAccount, third], active: msAccount.id }) });
    const { page } = app;
    try {
      await startedUp(page);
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
      await startedUp(page);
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
      await startedUp(page);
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
