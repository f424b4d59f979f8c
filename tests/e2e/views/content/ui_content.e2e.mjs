// The content centre's search against a mock bridge, on the page's own clock: the quiet time
// before a search, answers of older searches dropped, filters and paging, the CurseForge key
// form, and the view outside the desktop window.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, openApp, startupResponses } from '../harness.mjs';
import { hit, minecraftVersions, realModrinthSearch } from '../content_fixtures.mjs';
import { toastSays } from '../views.mjs';
import { openTab } from '../../lib/view_area.mjs';

after(closeHarness);

const DEBOUNCE = 260;
const settings = (fields) => ({ language: 'es', compact: false, motion: false, javaPath: '', memoryGb: 4, ...fields });
const world = instance({ name: 'Supervivencia' });
const page30 = { hits: Array.from({ length: 12 }, (_, i) => hit({ project_id: `P${String(i).padStart(7, '0')}`, title: `Proyecto ${i}` })), total_hits: 30 };

// The clock of the shared browser context is installed once; it runs on its own except while a
// test holds it paused.
before(async () => {
  const app = await openApp({ responses: startupResponses() });
  await app.page.clock.install();
  await app.close();
});

async function openContent(responses = {}, { instances = [world], outsideShell = false } = {}) {
  const app = await openApp({ outsideShell, responses: startupResponses({ instances }), storage: { 'quarn.settings.v2': settings() } });
  const { page } = app;
  // The view's answers go in after loading: the page's address has no room for long ones.
  const answers = {
    has_curseforge_api_key: { ok: true },
    fetch_minecraft_versions: { ok: minecraftVersions() },
    search_modrinth: { ok: realModrinthSearch() },
    ...responses,
  };
  if (!outsideShell) for (const [command, answer] of Object.entries(answers)) await app.setResponse(command, answer);
  // Only the centre's own calls count: the dashboard the app opens on searches for its featured packs.
  await page.evaluate(() => {
    if (window.__mock) window.__mock.calls.length = 0;
  });
  await openTab(page, 'content');
  const searches = async (command = 'search_modrinth') => (await app.calls(command)).map((c) => c.args.query);
  return {
    ...app,
    searches,
    /** Stops the page's clock at its present time; only `tick` moves it from here. */
    pause: async () => {
      // On a busy machine the page's time can pass the chosen moment before the call lands;
      // then it is taken again.
      for (let attempt = 1; ; attempt++) {
        try {
          return await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 50);
        } catch (e) {
          if (attempt === 5 || !/to the past/.test(e.message)) throw e;
        }
      }
    },
    tick: (ms) => page.clock.runFor(ms),
    close: async () => {
      await page.clock.resume();
      await app.close();
    },
  };
}

describe('search', () => {
  test('opening asks for the key once and offers the first 45 releases, or the fallback list', async () => {
    const cases = [
      [{ ok: minecraftVersions(46) }, 45, '1.30.0', '1.22.4'],
      [{ err: 'Sin conexión' }, 13, '1.21.4', '1.12.2'],
      [{ ok: [{ id: '24w40a', type: 'snapshot', releaseTime: '' }] }, 13, '1.21.4', '1.12.2'],
    ];
    for (const [versions, count, first, last] of cases) {
      const app = await openContent({ fetch_minecraft_versions: versions });
      try {
        const { page } = app;
        await page.waitForSelector('[data-results="hits"]');
        const options = await page.$$eval('select[aria-label="Versión"] option', (o) => o.map((x) => x.value));
        assert.equal(options[0], '');
        assert.equal(options.length - 1, count);
        assert.deepEqual([options[1], options.at(-1)], [first, last]);
        assert.equal((await app.calls('has_curseforge_api_key')).length, 1);
        assert.equal((await app.calls('fetch_minecraft_versions')).length, 1);
        assert.equal(await page.textContent('[data-search-status]'), '13.560 resultados · instalación verificada SHA-512');
        assert.deepEqual(await app.searches(), [{ query: '', projectType: 'modpack', version: '', loader: '', offset: 0, limit: 12 }]);
      } finally {
        await app.close();
      }
    }
  });

  test('typing searches once, 260 ms after the last key, with the text as typed', async () => {
    const app = await openContent();
    const { page } = app;
    try {
      await page.waitForSelector('[data-results="hits"]');
      await app.pause();
      await page.focus('[aria-label="Buscar"]');
      for (const key of [' ', 's', 'o', 'd']) {
        await page.keyboard.type(key);
        await app.tick(DEBOUNCE - 1);
      }
      assert.equal((await app.searches()).length, 1, 'no search while keys keep coming');
      assert.equal(await page.textContent('[data-search-status]'), 'Consultando Modrinth...');
      assert.equal(await page.$$eval('[data-placeholder-card]', (c) => c.length), 6);
      await app.tick(1);
      assert.deepEqual((await app.searches()).slice(1), [{ query: ' sod', projectType: 'modpack', version: '', loader: '', offset: 0, limit: 12 }]);
      await page.waitForSelector('[data-results="hits"]');
      await app.tick(5 * DEBOUNCE);
      assert.equal((await app.searches()).length, 2);
    } finally {
      await app.close();
    }
  });

  test('an answer of an older search is never shown, even before the newer search goes out', async () => {
    const app = await openContent({ search_modrinth: { defer: true } });
    const { page } = app;
    try {
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await app.pause();
      await page.evaluate(() => {
        window.__shown = [];
        new MutationObserver(() => {
          for (const el of document.querySelectorAll('[data-hit], [data-results="error"], [data-results="empty"]')) {
            window.__shown.push(el.getAttribute('data-hit') ?? el.getAttribute('data-results'));
          }
        }).observe(document.body, { subtree: true, childList: true, attributes: true });
      });
      // Mods chosen: the first search's answer and a failure of it arrive before the next search.
      await page.click('[aria-label="Tipo"] button:text-is("Mod")');
      await app.settle('search_modrinth', { ok: { hits: [hit({ project_id: 'OLDOLD01', title: 'Antiguo' })], total_hits: 1 } });
      await app.tick(DEBOUNCE);
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      // A second change while that search is in flight: its answer is stale too.
      await page.click('[aria-label="Tipo"] button:text-is("Shader")');
      await app.settle('search_modrinth', { err: 'Error antiguo' });
      await app.tick(DEBOUNCE);
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await app.settle('search_modrinth', { ok: { hits: [hit({ project_id: 'NEWNEW01', title: 'Nuevo' })], total_hits: 1 } });
      await page.waitForSelector('[data-hit="NEWNEW01"]');
      assert.deepEqual([...new Set(await page.evaluate(() => window.__shown))], ['NEWNEW01']);
      assert.deepEqual(
        (await app.searches()).map((q) => q.projectType),
        ['modpack', 'mod', 'shader'],
      );
    } finally {
      await app.close();
    }
  });

  test('paging moves by twelve within the total; every filter changed goes back to page one, the target does not search', async () => {
    const app = await openContent({ search_modrinth: { ok: page30 } }, { instances: [world, instance({ name: 'Creativo' })] });
    const { page } = app;
    const last = async () => (await app.searches()).at(-1);
    const next = () => page.click('button:has-text("Siguiente")');
    const searched = async () => {
      await app.tick(DEBOUNCE);
      await page.waitForSelector('[data-results="hits"]');
    };
    try {
      await page.waitForSelector('[data-results="hits"]');
      await app.pause();
      assert.equal(await page.isDisabled('button:has-text("Anterior")'), true);
      for (const [offset, label] of [[12, 'Página 2'], [24, 'Página 3']]) {
        await next();
        await searched();
        assert.equal((await last()).offset, offset);
        assert.equal(await page.textContent('[data-page]'), label);
      }
      assert.equal(await page.isDisabled('button:has-text("Siguiente")'), true);
      await page.click('button:has-text("Anterior")');
      await searched();
      assert.equal((await last()).offset, 12);

      const filters = [
        [() => page.click('[aria-label="Cargador"] button:text-is("Forge")'), { loader: 'Forge' }],
        [() => page.selectOption('select[aria-label="Versión"]', '1.29.1'), { version: '1.29.1' }],
        [() => page.fill('[aria-label="Buscar"]', 'aldea'), { query: 'aldea' }],
        [() => page.click('button:has-text("Limpiar")'), { query: '' }],
        [() => page.click('[aria-label="Tipo"] button:text-is("Recursos")'), { projectType: 'resourcepack' }],
      ];
      for (const [change, expected] of filters) {
        await next();
        await searched();
        const before = (await app.searches()).length;
        await change();
        await app.tick(DEBOUNCE);
        await page.waitForSelector('[data-results="hits"]');
        assert.deepEqual(await last(), { ...(await app.searches())[before - 1], ...expected, offset: 0 });
      }
      // a choice already made, made again, is no change: no search, the same page
      await next();
      await searched();
      for (const [label, again] of [
        ['source', () => page.click('[aria-label="Catálogo"] button:has-text("Modrinth")')],
        ['type', () => page.click('[aria-label="Tipo"] button:text-is("Recursos")')],
        ['loader', () => page.click('[aria-label="Cargador"] button:text-is("Forge")')],
      ]) {
        const before = (await app.searches()).length;
        await again();
        await app.tick(DEBOUNCE);
        assert.equal((await app.searches()).length, before, label);
        assert.equal(await page.textContent('[data-page]'), 'Página 2', label);
      }
      // the target selector shows for every type but modpacks, and choosing in it never searches
      const before = (await app.searches()).length;
      await page.selectOption('select[aria-label="Instalar en"]', { label: `Creativo (Fabric 1.21.4)` });
      await app.tick(4 * DEBOUNCE);
      assert.equal((await app.searches()).length, before);
    } finally {
      await app.close();
    }
  });

  test('a failed search shows its text; "Reintentar" repeats the same search', async () => {
    const app = await openContent({ search_modrinth: { err: 'El servidor remoto devolvió HTTP 503 Service Unavailable' } });
    const { page } = app;
    try {
      await page.waitForSelector('[data-results="error"]');
      assert.equal(await page.textContent('[data-search-error]'), 'El servidor remoto devolvió HTTP 503 Service Unavailable');
      assert.equal(await page.locator('[data-paging]').count(), 0);
      await app.setResponse('search_modrinth', { ok: realModrinthSearch() });
      await app.pause();
      await page.click('button:has-text("Reintentar")');
      await app.tick(DEBOUNCE);
      await page.waitForSelector('[data-results="hits"]');
      const [first, again] = await app.searches();
      assert.deepEqual(again, first);
    } finally {
      await app.close();
    }
  });

  test('an empty answer says so; outside the desktop window the view asks for it and calls nothing', async () => {
    let app = await openContent({ search_modrinth: { ok: { hits: [], total_hits: 0 } } });
    try {
      await app.page.waitForSelector('[data-results="empty"]');
      assert.match(await app.page.textContent('[data-results="empty"]'), /Sin resultados.*Prueba otro término de búsqueda o cambia los filtros superiores\./);
      assert.equal(await app.page.locator('[data-paging]').count(), 0);
    } finally {
      await app.close();
    }
    app = await openContent({}, { outsideShell: true });
    try {
      await app.page.waitForSelector('[data-results="error"]');
      assert.match(await app.page.textContent('[data-search-error]'), /ventana de escritorio/);
    } finally {
      await app.close();
    }
  });
});

describe('CurseForge', () => {
  test('without a key the key form replaces the search; Enter stores a key of 16 characters and searches at once', async () => {
    const app = await openContent({
      has_curseforge_api_key: { ok: false },
      save_curseforge_api_key: { err: 'No se pudo guardar la clave en el llavero del sistema.' },
      search_curseforge: { ok: { hits: [hit({ project_id: '238222', title: 'Just Enough Items' })], total_hits: 1 } },
    });
    const { page } = app;
    try {
      await page.waitForSelector('[data-results="hits"]');
      await page.click('[aria-label="Catálogo"] button:has-text("CurseForge")');
      await page.waitForSelector('[data-key-form]');
      await app.pause();
      assert.equal(await page.locator('[aria-label="Buscar"]').count(), 0);
      assert.equal(await page.locator('[data-filter-bar]').count(), 0);
      assert.equal(await page.textContent('[data-search-status]'), '0 resultados · instalación verificada SHA-512');
      assert.equal(
        await page.getAttribute('[data-key-form] input', 'placeholder'),
        'Pega tu API Key de CurseForge ($2a$10$...)',
      );
      await app.tick(4 * DEBOUNCE);
      assert.equal((await app.calls('search_curseforge')).length, 0);

      // fifteen characters: neither the button nor Enter stores anything
      await page.fill('[data-key-form] input', '  $2a$10$abcdefgh  ');
      assert.equal(await page.isDisabled('button:has-text("Guardar y activar CurseForge")'), true);
      await page.press('[data-key-form] input', 'Enter');
      assert.equal((await app.calls('save_curseforge_api_key')).length, 0);

      await page.fill('[data-key-form] input', '  $2a$10$abcdefghi  ');
      await page.press('[data-key-form] input', 'Enter');
      await toastSays(page, /No se pudo guardar la clave/);
      assert.ok(await page.$('[data-key-form]'), 'the form stays after a failure');

      await app.setResponse('save_curseforge_api_key', { ok: true });
      await page.click('button:has-text("Guardar y activar CurseForge")');
      await toastSays(page, 'API Key de CurseForge guardada cifrada en el llavero del sistema.');
      assert.deepEqual((await app.calls('save_curseforge_api_key')).map((c) => c.args), [
        { apiKey: '$2a$10$abcdefghi' },
        { apiKey: '$2a$10$abcdefghi' },
      ]);
      await app.tick(DEBOUNCE);
      await page.waitForSelector('[data-hit="238222"]');
      assert.deepEqual(await app.searches('search_curseforge'), [{ query: '', projectType: 'modpack', version: '', loader: '', offset: 0, limit: 12 }]);
      assert.equal(await page.getAttribute('[aria-label="Buscar"]', 'placeholder'), 'Buscar en CurseForge...');
    } finally {
      await app.close();
    }
  });

  test('with a key the switch searches CurseForge from the first page with the same filters', async () => {
    const app = await openContent({ search_modrinth: { ok: page30 }, search_curseforge: { defer: true } });
    const { page } = app;
    try {
      await page.waitForSelector('[data-results="hits"]');
      await app.pause();
      await page.click('[aria-label="Tipo"] button:text-is("Mod")');
      await app.tick(DEBOUNCE);
      await page.click('button:has-text("Siguiente")');
      await app.tick(DEBOUNCE);
      await page.click('[aria-label="Catálogo"] button:has-text("CurseForge")');
      assert.equal(await page.textContent('[data-search-status]'), 'Consultando CurseForge...');
      await app.tick(DEBOUNCE);
      assert.deepEqual(await app.searches('search_curseforge'), [{ query: '', projectType: 'mod', version: '', loader: '', offset: 0, limit: 12 }]);
      const pill = await page.$eval('[aria-label="Catálogo"] [data-accent-pill]', (el) => el.closest('button').textContent);
      assert.equal(pill, 'CurseForge');
    } finally {
      await app.close();
    }
  });
});
