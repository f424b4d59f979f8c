// Overlays against a mock bridge: a dialog takes the focus and keeps Tab inside itself,
// drawers take the focus and give it back, and the title bar stays usable above them all.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, openApp, startupResponses } from '../harness.mjs';

after(closeHarness);

const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return { label: a.getAttribute('aria-label') ?? a.textContent.trim(), inDialog: Boolean(a.closest('[role="dialog"]')), inDrawer: Boolean(a.closest('aside')) };
  });

describe('focus', () => {
  test('an open dialog holds the focus: Tab and Shift+Tab cycle inside it; closing returns the focus', async () => {
    const app = await openApp({ responses: startupResponses() });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await page.focus('nav [aria-label="Ajustes"]');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[role="dialog"]');
      await page.waitForFunction(() => document.activeElement.closest('[role="dialog"]'));
      // The dialog takes the focus on its panel; Tab walks its controls in order and wraps
      // from the last to the first, Shift+Tab the other way.
      const count = await page.evaluate(() => {
        const panel = document.querySelector('.quarn-modal-panel');
        window.__controls = [...panel.querySelectorAll('button:not([disabled]), input:not([disabled]), select:not([disabled])')].filter(
          (el) => el.getClientRects().length > 0,
        );
        return window.__controls.length;
      });
      const walk = async (key, steps) => {
        const seen = [];
        for (let i = 0; i < steps; i++) {
          await page.keyboard.press(key);
          assert.ok((await focused(page)).inDialog, `${key} ${i} stays in the dialog`);
          seen.push(await page.evaluate(() => window.__controls.indexOf(document.activeElement)));
        }
        return seen;
      };
      assert.equal(await page.evaluate(() => document.activeElement.classList.contains('quarn-modal-panel')), true);
      const all = [...Array(count).keys()];
      assert.deepEqual(await walk('Tab', count + 1), [...all, 0]);
      assert.deepEqual(await walk('Shift+Tab', 2), [count - 1, count - 2]);
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="dialog"]', { state: 'detached' });
      assert.equal((await focused(page)).label, 'Ajustes');
    } finally {
      await app.close();
    }
  });

  test('the console drawer takes the focus, keeps Tab inside, and gives it back on Escape', async () => {
    const app = await openApp({ responses: startupResponses({ instances: [instance()] }) });
    const { page } = app;
    try {
      await page.waitForSelector('[data-capsule]');
      await page.focus('[aria-label="Abrir consola de Minecraft"]');
      await page.keyboard.press('Enter');
      await page.waitForSelector('aside[aria-label="Consola de Minecraft"]');
      await page.waitForFunction(() => document.activeElement.closest('aside'));
      for (let i = 0; i < 4; i++) {
        await page.keyboard.press('Tab');
        assert.ok((await focused(page)).inDrawer, `Tab ${i} stays in the drawer`);
      }
      await page.keyboard.press('Escape');
      await page.waitForSelector('aside[aria-label="Consola de Minecraft"]', { state: 'detached' });
      assert.equal((await focused(page)).label, 'Abrir consola de Minecraft');
    } finally {
      await app.close();
    }
  });
});

describe('title bar above overlays', () => {
  const overlays = [
    ['a dialog', async (page) => page.click('nav [aria-label="Ajustes"]'), '[role="dialog"]'],
    ['the console', async (page) => page.click('[aria-label="Abrir consola de Minecraft"]'), 'aside[aria-label="Consola de Minecraft"]'],
    ['the friends drawer', async (page) => page.click('nav [aria-label="Amigos"]'), 'aside[aria-label="Amigos"]'],
  ];
  for (const [name, open, selector] of overlays) {
    test(`with ${name} open the window can be moved, minimised, maximised and closed`, async () => {
      const app = await openApp({ responses: startupResponses() });
      const { page } = app;
      try {
        await page.waitForSelector('#app-version[data-ready="true"]');
        await open(page);
        await page.waitForSelector(selector);
        // what is painted at the title bar's drag area and at each window button
        const hits = await page.evaluate(() =>
          ['header', '[aria-label="Minimizar"]', '[aria-label="Maximizar"]', '[aria-label="Cerrar"]'].map((s) => {
            const el = document.querySelector(s);
            const r = el.getBoundingClientRect();
            const x = s === 'header' ? 300 : r.left + r.width / 2;
            const hit = document.elementFromPoint(x, r.top + r.height / 2);
            return el === hit || el.contains(hit);
          }),
        );
        assert.deepEqual(hits, [true, true, true, true]);
        await page.click('[aria-label="Minimizar"]');
        await page.click('[aria-label="Maximizar"]');
        await page.click('[aria-label="Cerrar"]');
        const calls = (await app.calls()).map((c) => c.command).filter((c) => /minimize|toggle_maximize|close/.test(c));
        assert.deepEqual(calls, ['plugin:window|minimize', 'plugin:window|toggle_maximize', 'plugin:window|close']);
        assert.ok(await page.$(selector), 'the overlay stays open');
      } finally {
        await app.close();
      }
    });
  }
});
