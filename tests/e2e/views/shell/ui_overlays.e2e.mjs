// Overlays against a mock bridge: a dialog takes the focus and keeps Tab inside itself,
// drawers take the focus and give it back; a dialog covers the title bar while the drawers
// leave it usable, and overlays open together stack in the shell's order.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, openApp, settled, startupResponses } from '../harness.mjs';
import { openLibrary, toastSays } from '../views.mjs';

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

// What is painted at the centre of the element `selector` (or at x when given), told by the
// first of `names` (selector → name) that holds it.
const topAt = (page, selector, names, x = null) =>
  page.evaluate(
    ([s, n, px]) => {
      const r = document.querySelector(s).getBoundingClientRect();
      const hit = document.elementFromPoint(px ?? r.left + r.width / 2, r.top + r.height / 2);
      return Object.entries(n).find(([sel]) => hit?.closest(sel))?.[1] ?? hit?.outerHTML.slice(0, 80);
    },
    [selector, names, x],
  );

const TITLE_BAR_CONTROLS = [
  ['header', 300],
  ['[aria-label="Selector de cuenta"]'],
  ['[aria-label="Abrir consola de Minecraft"]'],
  ['[aria-label="Minimizar"]'],
  ['[aria-label="Maximizar"]'],
  ['[aria-label="Cerrar"]'],
];
const WINDOW_CALLS = /minimize|toggle_maximize|close/;

describe('the title bar beside the overlays', () => {
  // The drawers begin below the title bar, which stays usable beside them; a dialog's backdrop
  // covers the whole window, title bar included.
  const overlays = [
    ['a dialog', async (page) => page.click('nav [aria-label="Ajustes"]'), '[role="dialog"]', 'covered'],
    ['the console', async (page) => page.click('[aria-label="Abrir consola de Minecraft"]'), 'aside[aria-label="Consola de Minecraft"]', 'usable'],
    ['the friends drawer', async (page) => page.click('nav [aria-label="Amigos"]'), 'aside[aria-label="Amigos"]', 'usable'],
  ];
  for (const [name, open, selector, titleBar] of overlays) {
    test(`with ${name} open the title bar is ${titleBar}`, async () => {
      const app = await openApp({ responses: startupResponses() });
      const { page } = app;
      try {
        await page.waitForSelector('#app-version[data-ready="true"]');
        await open(page);
        await page.waitForSelector(selector);
        await settled(page);
        const names = { header: 'title bar', '.quarn-modal-backdrop': 'backdrop' };
        for (const [control, x] of TITLE_BAR_CONTROLS) {
          assert.equal(await topAt(page, control, names, x), titleBar === 'usable' ? 'title bar' : 'backdrop', control);
        }
        if (titleBar === 'usable') {
          await page.click('[aria-label="Minimizar"]');
          await page.click('[aria-label="Maximizar"]');
          await page.click('[aria-label="Cerrar"]');
          const calls = (await app.calls()).map((c) => c.command).filter((c) => WINDOW_CALLS.test(c));
          assert.deepEqual(calls, ['plugin:window|minimize', 'plugin:window|toggle_maximize', 'plugin:window|close']);
          // (a closing overlay stays in the page while it fades out)
          await settled(page);
          assert.ok(await page.$(selector), 'the overlay stays open');
        } else {
          // a press there lands on the backdrop: it closes the dialog and reaches no window button
          const box = await page.locator('[aria-label="Minimizar"]').boundingBox();
          await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
          await page.waitForSelector(selector, { state: 'detached' });
          assert.deepEqual((await app.calls()).filter((c) => WINDOW_CALLS.test(c.command)), []);
        }
      } finally {
        await app.close();
      }
    });
  }

  test('while "Nueva instancia" creates, the title bar takes no press: no account menu, no console', async () => {
    const app = await openApp({ responses: { ...startupResponses(), fetch_minecraft_versions: { ok: [{ id: '1.21.4', type: 'release', releaseTime: '2024-12-03T10:12:57+00:00' }] }, create_instance: { defer: true } } });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await page.click('nav [aria-label="Nueva instancia"]');
      await page.waitForSelector('[role="dialog"] form [data-version-selector]:not([disabled])');
      await page.click('button[type="submit"]');
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await settled(page);
      for (const control of ['[aria-label="Selector de cuenta"]', '[aria-label="Abrir consola de Minecraft"]']) {
        const box = await page.locator(control).boundingBox();
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await settled(page);
        assert.equal(await page.locator('[role="menu"]').count(), 0, `${control}: no account menu`);
        assert.equal(await page.locator('aside[aria-label="Consola de Minecraft"]').count(), 0, `${control}: no console`);
        assert.match(await page.textContent('[role="dialog"] button[type="submit"]'), /Creando\.\.\./, `${control}: the dialog goes on creating`);
      }
      assert.equal(await page.locator('[role="dialog"]').count(), 1);
    } finally {
      await app.close();
    }
  });
});

describe('overlays open together', () => {
  const crash = {
    instanceId: 'x', errorType: 'OUT_OF_MEMORY', title: 'Memoria insuficiente',
    solution: 'Asigna más memoria RAM a la instancia.',
  };
  // Each opens an overlay, then a crash opens the console over it; `point` is where the two
  // meet and `top` what must be painted there.
  const cases = [
    { first: 'the settings dialog', open: (page) => page.click('nav [aria-label="Ajustes"]'), point: 'aside[aria-label="Consola de Minecraft"]', top: 'console' },
    { first: 'the friends drawer', open: (page) => page.click('nav [aria-label="Amigos"]'), point: 'aside[aria-label="Amigos"]', top: 'console' },
    {
      first: 'the delete confirmation',
      open: async (page) => {
        await openLibrary(page);
        await page.click('[data-instance] [aria-label="Eliminar instancia"]');
      },
      point: '[data-confirm-delete]',
      top: 'delete confirmation',
    },
  ];
  const names = {
    '[data-toast]': 'toast',
    '[data-confirm-delete]': 'delete confirmation',
    'aside[aria-label="Consola de Minecraft"]': 'console',
    '[data-drawer-backdrop]': 'a drawer backdrop',
    '[role="dialog"]': 'a dialog',
  };
  for (const { first, open, point, top } of cases) {
    test(`a crash while ${first} is open: the ${top} lies on top, the toast above all`, async () => {
      const listed = instance({ name: 'Primera' });
      const app = await openApp({ responses: { ...startupResponses({ instances: [listed] }), delete_instance: { ok: [] } } });
      const { page } = app;
      try {
        await page.waitForSelector('#app-version[data-ready="true"]');
        await open(page);
        await settled(page);
        await app.emit('game-crash', crash);
        await page.waitForSelector('[data-crash-card]');
        await toastSays(page, 'Crash detectado: Memoria insuficiente');
        await settled(page);
        assert.equal(await topAt(page, point, names), top);
        assert.equal(await topAt(page, '[data-toast-text]', names), 'toast');
        if (top === 'delete confirmation') {
          await page.click('[data-confirm-delete]');
          await toastSays(page, 'Instancia eliminada.');
          assert.deepEqual((await app.calls('delete_instance')).map((c) => c.args), [{ id: listed.id, deleteFiles: false }]);
          await page.waitForSelector('[role="dialog"]', { state: 'detached' });
          assert.ok(await page.$('aside[aria-label="Consola de Minecraft"]'), 'the console stays open');
        }
      } finally {
        await app.close();
      }
    });
  }
});
