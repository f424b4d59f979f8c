// Title bar and navigation against a mock bridge: quick-play capsule states, the account
// menu, the console button, window buttons and the two navigation layouts.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, msAccount, offlineAccount, openApp, settled, startedUp, startupResponses } from '../harness.mjs';
import { toastSays } from '../views.mjs';
import { openTab, viewShown } from '../../lib/view_area.mjs';

after(closeHarness);

const settings = (fields) => ({ language: 'es', compact: false, motion: true, javaPath: '', memoryGb: 4, ...fields });
const NOW = 1_750_000_000_000;

describe('quick-play capsule', () => {
  const installing = (id) => ({ instanceId: id, status: 'installing', phase: 'x', percent: 64, currentFile: '', error: null });
  const cases = [
    ['no instance', () => ({ instances: [] }), [], 'empty', 'Crea tu primera instancia'],
    ['installed', (i) => ({ instances: [i] }), [], 'installed', 'Jugar'],
    ['not installed', (i) => ({ instances: [{ ...i, installed: false }] }), [], 'not-installed', 'Instalar'],
    ['installing', (i) => ({ instances: [i] }), [installing], 'installing', '64%'],
    ['running and installing', (i) => ({ instances: [i], running: [i.id] }), [installing], 'running', 'Detener'],
    [
      'install error, not installed',
      (i) => ({ instances: [{ ...i, installed: false }] }),
      [(id) => ({ instanceId: id, status: 'error', phase: 'Error', percent: 0, currentFile: '', error: 'x' })],
      'not-installed',
      'Instalar',
    ],
  ];
  for (const [name, setup, events, state, label] of cases) {
    test(`${name} shows ${label}`, async () => {
      const inst = instance({ name: 'Capsula' });
      const app = await openApp({ responses: startupResponses(setup(inst)) });
      try {
        await app.page.waitForSelector('#app-version[data-ready="true"]');
        for (const e of events) await app.emit('install-progress', e(inst.id));
        // (the events may leave the capsule in the state it had before them)
        await settled(app.page);
        await app.page.waitForSelector(`[data-capsule="${state}"]`);
        assert.ok((await app.page.textContent('[data-capsule]')).includes(label));
      } finally {
        await app.close();
      }
    });
  }

  test('a running instance wins over a more recent one; otherwise the latest play or creation time', async () => {
    const old = instance({ name: 'Vieja', createdAt: NOW - 9e6, lastPlayed: null });
    const played = instance({ name: 'Jugada', createdAt: NOW - 8e6, lastPlayed: NOW });
    const fresh = instance({ name: 'Nueva', createdAt: NOW - 1e3 });
    let app = await openApp({ responses: startupResponses({ instances: [old, played, fresh] }) });
    try {
      await app.page.waitForSelector('[data-capsule="installed"]');
      assert.match(await app.page.textContent('[data-capsule]'), /Jugada/);
    } finally {
      await app.close();
    }
    app = await openApp({ responses: startupResponses({ instances: [old, played, fresh], running: [old.id] }) });
    try {
      await app.page.waitForSelector('[data-capsule="running"]');
      assert.match(await app.page.textContent('[data-capsule]'), /Vieja/);
    } finally {
      await app.close();
    }
  });
});

describe('account menu', () => {
  test('lists the accounts, selects, removes and closes', async () => {
    const app = await openApp({
      responses: {
        ...startupResponses({ accounts: [offlineAccount, msAccount], active: msAccount.id }),
        set_active_account: { ok: { activeAccountId: offlineAccount.id, accounts: [offlineAccount, msAccount] } },
        remove_account: { ok: { activeAccountId: offlineAccount.id, accounts: [offlineAccount] } },
      },
    });
    const { page } = app;
    try {
      await startedUp(page);
      const button = '[aria-label="Selector de cuenta"]';
      assert.equal(await page.getAttribute(button, 'aria-expanded'), 'false');
      assert.match(await page.getAttribute(`${button} [data-account-dot]`, 'class'), /bg-emerald-400/);
      assert.equal(await page.textContent(`${button} .quarn-avatar-letter`), 'N', 'blocked texture leaves the letter');

      await page.click(button);
      assert.equal(await page.getAttribute(button, 'aria-expanded'), 'true');
      const rows = await page.$$eval('[data-account-row]', (els) =>
        els.map((e) => [e.textContent.replace(/\s+/g, ' ').trim(), e.getAttribute('aria-checked')]),
      );
      assert.deepEqual(rows, [
        ['AAlex_01Modo Local', 'false'],
        ['NNotchFanOficial Microsoft', 'true'],
      ]);
      assert.equal(await page.getAttribute('[data-account-row="acc-offline"] button', 'title'), 'Quitar Alex_01');

      await page.click('[data-account-row="acc-offline"]');
      await page.waitForSelector('[role="menu"]', { state: 'detached' });
      assert.deepEqual((await app.calls('set_active_account'))[0].args, { accountId: offlineAccount.id });
      await page.waitForFunction(() => /Alex_01/.test(document.querySelector('[aria-label="Selector de cuenta"]').textContent));
      assert.match(await page.getAttribute(`${button} [data-account-dot]`, 'class'), /bg-amber-400/);

      await page.click(button);
      await page.hover('[data-account-row="acc-ms"]');
      await page.click('[aria-label="Quitar NotchFan"]');
      await toastSays(page, 'Cuenta eliminada.');
      assert.deepEqual((await app.calls('remove_account'))[0].args, { accountId: msAccount.id });
      assert.equal(await page.$$eval('[data-account-row]', (els) => els.length), 1);

      // a press outside closes the menu, and so does Escape
      await page.mouse.click(700, 500);
      await page.waitForSelector('[role="menu"]', { state: 'detached' });
      await page.click(button);
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="menu"]', { state: 'detached' });

      await page.click(button);
      await page.click('[role="menu"] >> text=Añadir cuenta');
      await page.waitForSelector('[role="menu"]', { state: 'detached' });
      assert.equal(await page.textContent('[role="dialog"] h2'), 'Añadir cuenta');
    } finally {
      await app.close();
    }
  });

  test('without accounts: "?" avatar, grey dot, "Iniciar sesión" and the empty text', async () => {
    const app = await openApp({ responses: startupResponses({ accounts: [] }) });
    try {
      await startedUp(app.page);
      const button = '[aria-label="Selector de cuenta"]';
      assert.equal(await app.page.textContent(button), '?Iniciar sesión');
      assert.match(await app.page.getAttribute(`${button} [data-account-dot]`, 'class'), /bg-slate-500/);
      await app.page.click(button);
      assert.match(await app.page.textContent('[role="menu"]'), /Aún no tienes cuentas guardadas\./);
    } finally {
      await app.close();
    }
  });

  test('the avatar draws the face of the active skin image', async () => {
    // 64×64 skin whose face square is pure red
    const skin = await (async () => {
      const app = await openApp({ outsideShell: true });
      try {
        return await app.page.evaluate(() => {
          const c = document.createElement('canvas');
          c.width = c.height = 64;
          const g = c.getContext('2d');
          g.fillStyle = '#ff0000';
          g.fillRect(8, 8, 8, 8);
          return c.toDataURL('image/png');
        });
      } finally {
        await app.close();
      }
    })();
    const app = await openApp({
      responses: {
        ...startupResponses(),
        get_account_local_skin: { ok: { skin: { id: 's', name: 'Roja', model: 'classic', dataUrl: skin }, provider: '', javaArguments: [] } },
      },
    });
    try {
      await app.page.waitForSelector('[aria-label="Selector de cuenta"] [data-avatar-drawn="true"]');
      const pixel = await app.page.$eval('[aria-label="Selector de cuenta"] canvas', (c) => Array.from(c.getContext('2d').getImageData(14, 14, 1, 1).data));
      assert.deepEqual(pixel, [255, 0, 0, 255]);
    } finally {
      await app.close();
    }
  });
});

describe('console button and window buttons', () => {
  test('the console button is plain, green while a game runs, red with an error', async () => {
    const inst = instance();
    const app = await openApp({ responses: startupResponses({ instances: [inst] }) });
    const state = () => app.page.getAttribute('[aria-label="Abrir consola de Minecraft"]', 'data-state');
    try {
      await app.page.waitForSelector('[data-capsule="installed"]');
      assert.equal(await state(), 'idle');
      await app.setResponse('launch_minecraft_instance', { ok: null });
      await app.page.click('[data-capsule="installed"] button');
      await app.page.waitForSelector('[aria-label="Abrir consola de Minecraft"][data-state="running"]');
      await app.emit('game-log', { instanceId: inst.id, level: 'ERROR', line: 'boom' });
      await app.page.waitForSelector('[aria-label="Abrir consola de Minecraft"][data-state="error"]');
      await app.page.click('[aria-label="Abrir consola de Minecraft"]');
      await app.page.waitForSelector('[aria-label="Consola de Minecraft"]');
      await app.page.click('[aria-label="Abrir consola de Minecraft"]');
      await app.page.waitForSelector('[aria-label="Consola de Minecraft"]', { state: 'detached' });
    } finally {
      await app.close();
    }
  });

  test('window buttons call the window, and the maximise label follows resize notices', async () => {
    const app = await openApp({ responses: startupResponses() });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await page.click('[aria-label="Minimizar"]');
      await page.click('[aria-label="Maximizar"]');
      await page.click('[aria-label="Cerrar"]');
      const windowCalls = (await app.calls()).map((c) => c.command).filter((c) => c.startsWith('plugin:window|'));
      assert.deepEqual(windowCalls, ['plugin:window|is_maximized', 'plugin:window|minimize', 'plugin:window|toggle_maximize', 'plugin:window|close']);

      await app.setResponse('plugin:window|is_maximized', { ok: true });
      await app.emit('quarn://window-resized', { width: 1920, height: 1080, maximized: true });
      await page.waitForSelector('[aria-label="Restaurar"]');

      // a double click on the header toggles once; on the capsule or the controls it does not
      const toggles = async () => (await app.calls('plugin:window|toggle_maximize')).length;
      const before = await toggles();
      await page.dblclick('header', { position: { x: 300, y: 24 } });
      assert.equal(await toggles(), before + 1);
      await page.dblclick('[aria-label="Selector de cuenta"]');
      await page.dblclick('[data-capsule]');
      assert.equal(await toggles(), before + 1);
      assert.notEqual(await page.getAttribute('header', 'data-quarn-drag-region'), null);
    } finally {
      await app.close();
    }
  });
});

describe('navigation', () => {
  const five = () => [
    instance({ name: 'Uno', createdAt: NOW - 5e6 }),
    instance({ name: 'Dos', createdAt: NOW - 4e6 }),
    instance({ name: 'Tres', createdAt: NOW - 3e6, lastPlayed: NOW }),
    instance({ name: 'Cuatro', createdAt: NOW - 2e6 }),
    instance({ name: 'Cinco', createdAt: NOW - 1e6, icon: 'block:bricks' }),
  ];

  test('the dock: six tabs, tooltips, the four most recent instances, and a running fifth still quick', async () => {
    const list = five();
    const app = await openApp({ responses: startupResponses({ instances: list, running: [list[0].id] }) });
    const { page } = app;
    try {
      await page.waitForSelector('nav[aria-label="Dock de navegación"] [data-recent]');
      const labels = await page.$$eval('nav[aria-label="Dock de navegación"] button[aria-label]', (els) => els.map((e) => e.getAttribute('aria-label')));
      assert.deepEqual(labels, [
        'Centro de quarn', 'Biblioteca', 'Centro de contenido', 'Estudio de Skins', 'Capturas', 'Servidores', 'Nueva instancia',
        'Tres (1.21.4)', 'Cinco (1.21.4)', 'Cuatro (1.21.4)', 'Dos (1.21.4)', 'Amigos', 'Ajustes',
      ]);
      assert.match(await page.textContent('[data-capsule]'), /Uno/);

      await page.hover('[aria-label="Cinco (1.21.4)"]');
      const tip = page.locator('[aria-label="Cinco (1.21.4)"] + [role="tooltip"]');
      await page.waitForFunction(() => getComputedStyle(document.querySelector('[aria-label="Cinco (1.21.4)"] + [role="tooltip"]')).opacity === '1');
      assert.equal(await tip.textContent(), 'Cinco (1.21.4)');
      assert.equal(await tip.evaluate((e) => getComputedStyle(e).pointerEvents), 'none');
      const [btn, t] = await Promise.all([page.locator('[aria-label="Cinco (1.21.4)"]').boundingBox(), tip.boundingBox()]);
      assert.ok(Math.abs(t.x - (btn.x + 62)) <= 5, `tooltip at ${t.x}, button at ${btn.x}`);

      await openTab(page, 'library');
      assert.equal(await page.getAttribute('nav >> [aria-label="Biblioteca"]', 'aria-current'), 'page');
      assert.equal(await page.textContent('[data-view="library"] h1'), 'Biblioteca');

      // a recent instance leads to the library, from the library itself too
      await page.click('[aria-label="Tres (1.21.4)"]');
      await viewShown(page, 'library');
      await openTab(page, 'screenshots');
      await page.click('[aria-label="Tres (1.21.4)"]');
      await viewShown(page, 'library');
    } finally {
      await app.close();
    }
  });

  test('with four recents, every navigation entry stays inside the window down to its minimum size', async () => {
    // the window cannot be made smaller than 1000 × 660
    const cases = [
      { layout: 'modern', height: 660 },
      { layout: 'modern', height: 690 },
      { layout: 'modern', height: 716 },
      { layout: 'modern', height: 860 },
      { layout: 'classic', height: 660 },
    ];
    for (const { layout, height } of cases) {
      const app = await openApp({
        responses: startupResponses({ instances: five() }),
        storage: { 'quarn.settings.v2': settings({ layoutMode: layout }) },
      });
      try {
        await app.page.setViewportSize({ width: 1000, height });
        await app.page.waitForSelector('nav [data-recent]');
        const boxes = await app.page.$$eval('nav button', (els) => {
          const nav = els[0].closest('nav').getBoundingClientRect();
          return els.map((e) => ({ name: e.getAttribute('aria-label') ?? e.textContent, r: e.getBoundingClientRect().toJSON(), navBottom: nav.bottom }));
        });
        assert.equal(boxes.filter((b) => b.r.height > 0).length, 13, `${layout} ${height}: all entries shown`);
        for (const b of boxes) {
          assert.ok(b.r.bottom <= Math.min(height, b.navBottom), `${layout} ${height}: ${b.name} ends at ${b.r.bottom}`);
        }
        if (layout !== 'modern') continue;
        // The dock keeps its 12 px padding below "Ajustes", its dividers stay drawn with room
        // around them, and no two entries touch.
        const dock = await app.page.$eval('nav[aria-label="Dock de navegación"]', (nav) => {
          const navBox = nav.getBoundingClientRect();
          const settings = nav.querySelector('[aria-label="Ajustes"]').getBoundingClientRect();
          const dividers = [...nav.querySelectorAll('.quarn-dock-divider')].map((d) => {
            const r = d.getBoundingClientRect();
            const prev = d.previousElementSibling.getBoundingClientRect();
            const next = d.nextElementSibling.getBoundingClientRect();
            return { height: r.height, above: r.top - prev.bottom, below: next.top - r.bottom };
          });
          const entries = [...nav.querySelectorAll('button')].map((b) => b.getBoundingClientRect());
          const gaps = entries.slice(1).map((r, i) => r.top - entries[i].bottom);
          return { inset: navBox.bottom - nav.clientTop - settings.bottom, dividers, minGap: Math.min(...gaps), top: navBox.top, bottom: navBox.bottom };
        });
        assert.ok(Math.abs(dock.inset - 12) < 0.5, `${height}: "Ajustes" ${dock.inset} px above the dock's edge`);
        assert.equal(dock.top, 48 + 12);
        assert.equal(dock.bottom, height - 12);
        assert.equal(dock.dividers.length, 2);
        for (const d of dock.dividers) {
          assert.equal(d.height, 1, `${height}: divider drawn`);
          assert.ok(d.above >= 4 && d.below >= 4, `${height}: room around a divider (${d.above}, ${d.below})`);
        }
        assert.ok(dock.minGap >= 2, `${height}: entries ${dock.minGap} px apart`);
      } finally {
        await app.page.setViewportSize({ width: 1360, height: 860 });
        await app.close();
      }
    }
  });

  test('dock tooltips are painted above the view on hover and on keyboard focus', async () => {
    const app = await openApp({ responses: startupResponses({ instances: five() }) });
    const { page } = app;
    // The element painted at the tooltip's centre, with the tooltip made hit-testable.
    const onTop = (label) =>
      page.evaluate((l) => {
        const tip = document.querySelector(`nav [aria-label="${l}"] + [role="tooltip"]`);
        if (getComputedStyle(tip).opacity !== '1') return 'hidden';
        tip.style.pointerEvents = 'auto';
        const r = tip.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        tip.style.pointerEvents = '';
        return hit === tip || tip.contains(hit) ? 'tooltip' : hit?.outerHTML.slice(0, 80);
      }, label);
    const shown = (label) =>
      page.waitForFunction((l) => getComputedStyle(document.querySelector(`nav [aria-label="${l}"] + [role="tooltip"]`)).opacity === '1', label);
    try {
      await page.waitForSelector('nav [data-recent]');
      for (const label of ['Centro de contenido', 'Estudio de Skins', 'Servidores', 'Ajustes', 'Tres (1.21.4)']) {
        await page.hover(`nav [aria-label="${label}"]`);
        await shown(label);
        assert.equal(await onTop(label), 'tooltip', `${label} on hover`);
      }
      await page.mouse.move(700, 500);
      // keyboard: Tab from the active tab to the next entries
      await page.focus('nav [aria-label="Centro de quarn"]');
      await page.keyboard.press('Tab');
      await shown('Biblioteca');
      assert.equal(await onTop('Biblioteca'), 'tooltip', 'Biblioteca on focus');
      await page.keyboard.press('Tab');
      await shown('Centro de contenido');
      assert.equal(await page.$eval('nav [aria-label="Biblioteca"] + [role="tooltip"]', (t) => getComputedStyle(t).opacity), '0');
    } finally {
      await app.close();
    }
  });

  test('the classic side bar: labels, recents with the running mark, and the empty text', async () => {
    const list = five();
    let app = await openApp({
      responses: startupResponses({ instances: list, running: [list[2].id] }),
      storage: { 'quarn.settings.v2': settings({ layoutMode: 'classic' }) },
    });
    try {
      await app.page.waitForSelector('nav[aria-label="Navegación clásica"] [data-recent]');
      const recents = await app.page.$$eval('[data-recent]', (els) => els.map((e) => e.textContent));
      assert.deepEqual(recents, ['Tres1.21.4', 'Cinco1.21.4', 'Cuatro1.21.4', 'Dos1.21.4']);
      assert.equal(await app.page.getAttribute(`[data-recent="${list[2].id}"]`, 'data-running'), 'true');
      const texts = await app.page.textContent('nav[aria-label="Navegación clásica"]');
      for (const t of ['Navegación', 'Centro de contenido', 'Nueva instancia', 'Recientes', 'Amigos', 'Ajustes']) assert.ok(texts.includes(t), t);
      await app.page.click('nav >> text=Ajustes');
      assert.equal(await app.page.textContent('[role="dialog"] h2'), 'Ajustes');
    } finally {
      await app.close();
    }
    app = await openApp({ responses: startupResponses(), storage: { 'quarn.settings.v2': settings({ layoutMode: 'classic' }) } });
    try {
      await app.page.waitForSelector('#app-version[data-ready="true"]');
      assert.match(await app.page.textContent('nav[aria-label="Navegación clásica"]'), /Sin instancias aún/);
      await app.page.click('nav >> text=Amigos');
      await app.page.waitForSelector('aside[aria-label="Amigos"]');
    } finally {
      await app.close();
    }
  });
});
