// How the content centre and its dialogs look against a mock bridge: screenshots of both
// catalogues and both dialogs in every theme and window size (build/test-artifacts), the text
// contrast of each, and a grid that stays in place while its icons arrive. The pictures in every
// theme are the longest tests: CTest runs them once per theme, side by side (QUARN_THEMES).
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { closeHarness, instance, openApp, settled, startupResponses } from '../harness.mjs';
import { findLowContrast } from '../contrast.mjs';
import { themesToCheck } from '../themes.mjs';
import { compatibility, curseForgeHits, hit, modpackVersions, modrinthHits, serveIcons } from '../content_fixtures.mjs';
import { artifactsDir } from '../../lib/app.mjs';
import { openTab } from '../../lib/view_area.mjs';

after(closeHarness);
const THEMES = themesToCheck();

const settings = (fields) => ({ language: 'es', compact: false, motion: false, javaPath: '', memoryGb: 4, ...fields });
const instances = [
  instance({ name: 'Supervivencia', loader: 'Fabric', version: '1.21.4', lastPlayed: 1_750_000_000_000 }),
  instance({ name: 'Clásico', loader: 'Vanilla', version: '1.20.1', icon: 'block:crafting_table' }),
];

async function openCentre({ theme = 'dark', layoutMode = 'modern', compact = false, size = [1360, 860], source = 'modrinth', type = 'Modpack', hits, total = 13_560, responses = {}, holdIcons = false } = {}) {
  const app = await openApp({ responses: startupResponses({ instances }), storage: { 'quarn.settings.v2': settings({ theme, layoutMode, compact }) } });
  const { page } = app;
  await page.setViewportSize({ width: size[0], height: size[1] });
  const icons = await serveIcons(page, { hold: holdIcons });
  const answers = {
    has_curseforge_api_key: { ok: true },
    fetch_minecraft_versions: { err: 'sin red' },
    search_modrinth: { ok: { hits: hits ?? modrinthHits(), total_hits: total } },
    search_curseforge: { ok: { hits: hits ?? curseForgeHits(), total_hits: 48_210 } },
    ...responses,
  };
  for (const [command, answer] of Object.entries(answers)) await app.setResponse(command, answer);
  await openTab(page, 'content');
  if (source === 'curseforge') await page.click('[aria-label="Catálogo"] button:has-text("CurseForge")');
  await page.waitForSelector('[data-results]:not([data-results="loading"]), [data-key-form]');
  if (type !== 'Modpack') {
    await page.click(`[aria-label="Tipo"] button:text-is("${type}")`);
    await page.waitForSelector('[data-results="hits"]');
  }
  await page.mouse.move(size[0] - 10, size[1] - 10);
  return {
    ...app,
    icons,
    /** Waits until every icon in view has arrived and the page is at rest. */
    still: async () => {
      await page.waitForFunction(() =>
        [...document.querySelectorAll('[data-hit] img')]
          .filter((img) => img.getBoundingClientRect().top < innerHeight)
          .every((img) => img.complete),
      );
      await page.evaluate(() => document.fonts.ready);
      await settled(page);
    },
    shot: (name) => page.screenshot({ path: path.join(artifactsDir, `${name}.png`) }),
    low: async (state) => (await page.evaluate(findLowContrast)).map((l) => ({ state, ...l })),
    close: async () => {
      await icons.stop();
      await page.setViewportSize({ width: 1360, height: 860 });
      await app.close();
    },
  };
}

describe('content centre', () => {
  test('both catalogues in every theme and window size: screenshots and text contrast', async () => {
    const low = [];
    const views = [
      // theme, layout, compact, window, catalogue, type
      ['dark', 'modern', false, [1360, 860], 'modrinth', 'Modpack'],
      ['dark', 'modern', false, [1360, 860], 'curseforge', 'Modpack'],
      ['dark', 'modern', false, [1000, 660], 'modrinth', 'Mod'],
      ['dark', 'modern', false, [1920, 1080], 'modrinth', 'Modpack'],
      ['light', 'modern', false, [1360, 860], 'modrinth', 'Mod'],
      ['light', 'modern', false, [1360, 860], 'curseforge', 'Modpack'],
      ['light', 'classic', false, [1000, 660], 'modrinth', 'Mod'],
      ['light', 'modern', false, [1920, 1080], 'modrinth', 'Modpack'],
      ['oled', 'modern', false, [1360, 860], 'modrinth', 'Modpack'],
      ['oled', 'modern', false, [1000, 660], 'curseforge', 'Mod'],
      ['dark', 'classic', true, [1360, 860], 'modrinth', 'Mod'],
    ].filter(([theme]) => THEMES.includes(theme));
    for (const [theme, layoutMode, compact, size, source, type] of views) {
      const app = await openCentre({ theme, layoutMode, compact, size, source, type });
      const name = `ui-${theme}-content-${source}${layoutMode === 'classic' ? '-classic' : ''}${compact ? '-compact' : ''}-${size.join('x')}`;
      try {
        await app.still();
        await app.shot(name);
        low.push(...(await app.low(name)));
      } finally {
        await app.close();
      }
    }
    assert.deepEqual(low, []);
  });

  test('the key form, an error and an empty answer', async () => {
    const low = [];
    for (const theme of ['dark', 'light']) {
      let app = await openCentre({ theme, source: 'curseforge', responses: { has_curseforge_api_key: { ok: false } } });
      try {
        await app.page.waitForSelector('[data-key-form]');
        await app.page.fill('[data-key-form] input', '$2a$10$');
        await app.still();
        if (theme === 'dark') await app.shot(`ui-${theme}-content-curseforge-key-1360x860`);
        low.push(...(await app.low(`${theme} key form`)));
      } finally {
        await app.close();
      }
      app = await openCentre({ theme, responses: { search_modrinth: { err: 'El servidor remoto devolvió HTTP 503 Service Unavailable' } } });
      try {
        await app.page.waitForSelector('[data-results="error"]');
        await app.still();
        low.push(...(await app.low(`${theme} error`)));
        await app.setResponse('search_modrinth', { ok: { hits: [], total_hits: 0 } });
        await app.page.click('button:has-text("Reintentar")');
        await app.page.waitForSelector('[data-results="empty"]');
        low.push(...(await app.low(`${theme} empty`)));
      } finally {
        await app.close();
      }
    }
    assert.deepEqual(low, []);
  });

  test('a grid of 24 cards stays in place while its icons arrive; icons load lazily and send no referrer', async () => {
    const hits = Array.from({ length: 24 }, (_, i) =>
      hit({ project_id: `GRID${String(i).padStart(4, '0')}`, title: `Proyecto ${i + 1}`, description: 'Una descripción de dos líneas para ver el recorte de las tarjetas en la cuadrícula de resultados.', icon_url: `https://cdn.modrinth.com/data/GRID${i}/icon.png` }),
    );
    hits[5].icon_url = null;
    const app = await openCentre({ hits, total: 24, holdIcons: true, size: [1360, 860] });
    const { page } = app;
    try {
      await page.waitForSelector('[data-hit]');
      assert.equal(await page.$$eval('[data-hit]', (c) => c.length), 24);
      await page.evaluate(() => {
        window.__shifts = [];
        new PerformanceObserver((list) => window.__shifts.push(...list.getEntries().map((e) => e.value))).observe({ type: 'layout-shift' });
      });
      const boxes = () => page.$$eval('[data-hit]', (cards) => cards.map((c) => JSON.stringify(c.getBoundingClientRect())));
      const before = await boxes();
      await page.waitForFunction(() => document.querySelectorAll('[data-hit] img').length === 23);
      const attributes = await page.$$eval('[data-hit] img', (imgs) => imgs.map((i) => [i.loading, i.referrerPolicy, i.getAttribute('width'), i.getAttribute('height')]));
      assert.deepEqual(new Set(attributes.map((a) => a.join(' '))), new Set(['lazy no-referrer 52 52']));

      assert.ok(app.icons.held() > 0, 'icons in view were asked for and are held back');
      await app.icons.release();
      // the cards further down ask for their icons as they come near the view
      await page.$eval('[data-view="content"]', (el) => el.scrollTo(0, el.scrollHeight));
      await page.waitForFunction(() => [...document.querySelectorAll('[data-hit] img')].every((i) => i.complete && i.naturalWidth > 0));
      await page.$eval('[data-view="content"]', (el) => el.scrollTo(0, 0));
      await settled(page);
      assert.deepEqual(await boxes(), before, 'no card moved');
      assert.deepEqual(await page.evaluate(() => window.__shifts), []);
      assert.ok(app.icons.requests.length >= 23);
      assert.ok(app.icons.requests.every((r) => r.referer === null), 'no request names the page it came from');
    } finally {
      await app.close();
    }
  });
});

describe('dialogs', () => {
  test('the modpack version picker and the mod-needs-loader dialog in every theme and both window sizes', async () => {
    const low = [];
    const views = [
      ['dark', [1360, 860]],
      ['oled', [1360, 860]],
      ['light', [1360, 860]],
      ['dark', [1000, 660]],
      ['oled', [1000, 660]],
      ['light', [1000, 660]],
    ].filter(([theme]) => THEMES.includes(theme));
    for (const [theme, size] of views) {
      const app = await openCentre({
        theme,
        size,
        responses: { list_modrinth_versions: { ok: modpackVersions(30) }, inspect_modrinth_project: { ok: compatibility() } },
      });
      const { page } = app;
      const name = (dialog) => `ui-${theme}-content-${dialog}-${size.join('x')}`;
      // the dialog's actions stay inside the window
      const fits = async (selector) => {
        const bottom = await page.$eval(selector, (b) => b.getBoundingClientRect().bottom);
        assert.ok(bottom <= size[1], `${selector} ends at ${bottom} in a ${size[1]} px window`);
      };
      try {
        await app.still();
        const modpack = (await page.$$eval('[data-hit]', (c) => c.map((x) => [x.dataset.hit, x.dataset.projectType]))).find(([, t]) => t === 'modpack')[0];
        await page.click(`[data-hit="${modpack}"] button`);
        await page.waitForSelector('[data-version-list] [data-version]');
        await page.mouse.move(10, size[1] - 10);
        await settled(page);
        await app.shot(name('modpack-picker'));
        low.push(...(await app.low(`${theme} ${size.join('x')} picker`)));
        await fits('button:text-is("Instalar versión seleccionada")');
        await page.keyboard.press('Escape');
        await page.waitForSelector('[data-version-picker]', { state: 'detached' });

        await page.click('[aria-label="Tipo"] button:text-is("Mod")');
        await page.waitForSelector('[data-results="hits"]');
        await page.selectOption('select[aria-label="Instalar en"]', { label: 'Clásico (Vanilla 1.20.1)' });
        await page.click('[data-hit="AANobbMI"] button');
        await page.waitForSelector('[data-loader-dialog]');
        await page.mouse.move(10, size[1] - 10);
        await settled(page);
        await app.shot(name('mod-needs-loader'));
        low.push(...(await app.low(`${theme} ${size.join('x')} loader dialog`)));
        await fits('[data-loader-dialog] ~ div button:text-is("Cancelar")');
      } finally {
        await app.close();
      }
    }
    assert.deepEqual(low, []);
  });
});
