// Every text and icon of the dashboard, the skin studio, the screenshots view, the servers view
// and the friends drawer reaches its contrast (4.5:1, 3:1 for large text and icons) in the
// dark, OLED and light themes, in the states that colour text differently.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, offlineAccount, openApp, startupResponses } from '../harness.mjs';
import { findLowContrast } from '../contrast.mjs';
import { routeSkinTextures, settings } from '../views.mjs';
import { dataUrl, scenery, skinTexture } from '../../lib/png.mjs';
import { openTab } from '../../lib/view_area.mjs';

after(closeHarness);

const list = [
  instance({ name: 'Supervivencia', lastPlayed: 1_750_000_000_000, memoryMb: 2560 }),
  instance({ name: 'Técnico', icon: 'block:crafting_table', installed: false }),
  instance({ name: 'Creativo', icon: 'block:diamond', loader: 'NeoForge' }),
];
const hits = [1, 2, 3].map((n) => ({ project_id: `p${n}`, title: `Modpack ${n}`, description: 'Descripción', icon_url: null, downloads: 12000 * n, author: 'a', project_type: 'modpack', featured_gallery: null, gallery: [] }));
const shots = [0, 1, 2, 3].map((n) => ({
  id: `${list[n % 2].id}::shot_${n}.png`,
  instanceId: list[n % 2].id,
  instanceName: list[n % 2].name,
  fileName: `shot_${n}.png`,
  modifiedAt: n === 3 ? 0 : Date.now() - n * 86_400_000,
  sizeBytes: 2_000_000,
  width: 1920,
  height: 1080,
  thumbDataUrl: dataUrl(scenery(64, 36, n)),
}));
const skin = { id: '11111111-1111-4111-8111-111111111111', name: 'Mi skin', model: 'classic', dataUrl: dataUrl(skinTexture()) };

const low = async (page, state) => (await page.evaluate(findLowContrast)).map((l) => ({ state, ...l }));

for (const theme of ['dark', 'oled', 'light']) {
  describe(theme, () => {
    test('views and their overlays', async () => {
      const app = await openApp({
        responses: {
          ...startupResponses({ instances: list, running: [list[2].id], accounts: [offlineAccount], java: { hasAnyJava: true, installations: [] } }),
          search_modrinth: { ok: { hits, total_hits: 3 } },
          ping_minecraft_server: { ok: { online: true, players: 3, maxPlayers: 20, latency: 40 } },
        },
        storage: {
          'quarn.settings.v2': settings({ theme }),
          'quarn.playtime.v2': 4000,
          'quarn.servers.v2': [{ id: 's1', name: 'Casa', address: 'localhost:25565' }, { id: 's2', name: 'Lejos', address: 'mc.ejemplo.net' }],
          'quarn.friends.v2': [{ id: 'f1', username: 'Notch' }],
          'quarn.screenshotGroups.v1': [{ id: 'grp-1', name: 'Vacío', itemIds: [] }],
        },
      });
      const { page } = app;
      const found = [];
      try {
        await routeSkinTextures(page);
        await app.setResponse('list_screenshots', { ok: shots });
        await app.setResponse('list_saved_skins', { ok: [skin] });
        await app.setResponse('ping_minecraft_server', { ok: { online: false, players: null, maxPlayers: null, latency: null } });
        await page.evaluate(() => document.fonts.ready);
        await page.waitForSelector('[data-featured]');
        await app.emit('install-progress', { instanceId: list[1].id, status: 'installing', phase: 'Librerías', percent: 37, currentFile: '', error: null });
        await page.waitForSelector('[data-section="installs"]');
        found.push(...(await low(page, 'dashboard')));

        await openTab(page, 'skins');
        await page.waitForSelector(`[data-skin-tile="${skin.id}"] canvas[data-drawn="true"]`);
        found.push(...(await low(page, 'skins')));
        await page.click('[role="tab"]:has-text("Predefinidos")');
        await page.waitForSelector('[role="tabpanel"][data-tab="defaults"]');
        found.push(...(await low(page, 'built-in skins')));

        await openTab(page, 'screenshots');
        await page.waitForSelector('[data-shot]');
        await page.selectOption('select[aria-label="Agrupar capturas"]', 'custom');
        await page.hover('[data-shot]');
        found.push(...(await low(page, 'screenshots')));
        await page.click('[data-shot] [aria-label="Añadir a grupo"]');
        await page.waitForSelector('[data-group-list]');
        found.push(...(await low(page, 'add to group')));
        await page.keyboard.press('Escape');
        await page.click('[data-shot] button[aria-label^="Ver "]');
        await page.waitForSelector('[data-viewer-layer]');
        found.push(...(await low(page, 'viewer')));
        await page.keyboard.press('Escape');

        // one entry online, one offline, one never asked (the third is added with pings refused)
        await openTab(page, 'servers');
        await page.waitForSelector('[data-state="offline"]');
        await app.setResponse('ping_minecraft_server', { ok: { online: true, players: 3, maxPlayers: 20, latency: 40 } });
        await page.click('button:has-text("Actualizar estado")');
        await page.waitForSelector('[data-state="online"]');
        found.push(...(await low(page, 'servers')));

        await page.click('nav [aria-label="Amigos"]');
        await page.click('[aria-label="Añadir amigo"]');
        await page.waitForSelector('aside input');
        found.push(...(await low(page, 'friends')));
        assert.deepEqual(found, []);
      } finally {
        await app.close();
      }
    });
  });
}
