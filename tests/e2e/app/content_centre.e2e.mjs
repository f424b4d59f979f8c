// The content centre of the real launcher, offscreen, against a Modrinth mirror on loopback
// under the real host names with the real catalogue records (../shared/fixtures/real): a search
// shows the catalogue's hits with their icons, and a mod installed into a Fabric instance is
// reported and lands in the instance's mods/ folder. The same against a CurseForge mirror with
// the real mod records: its hits, the loader dialog for a Vanilla instance, and the settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { artifactsDir, sourceDir, startApp, testLauncherPath } from '../lib/app.mjs';
import { toastSays, watchToasts } from '../lib/toasts.mjs';
import { projectAsHit, versionList } from '../lib/modrinth_records.mjs';
import { gradientPng, startTlsMirror } from '../lib/tls_mirror.mjs';

const realDir = path.resolve(sourceDir, '..', 'shared', 'fixtures', 'real');
const skip = existsSync(realDir) ? false : 'shared/fixtures/real is absent beside the checkout';
const DATA_ID = 'zad.ezozeveradevo.rar';

// The real records, with each file of a version replaced by stand-in bytes whose digests the
// records then carry.
function catalogue() {
  const real = (rel) => JSON.parse(readFileSync(path.join(realDir, rel), 'utf8'));
  const search = real('modrinth/api-v2-search.json');
  const lithium = real('modrinth/api-v2-projects.json').find((p) => p.id === 'gvQqBUqZ');
  const files = new Map();
  const versions = real('modrinth/api-v2-project-versions.json').map((v) => ({
    ...v,
    files: v.files.map((f) => {
      const bytes = Buffer.from(`stand-in for ${f.filename}\n`);
      files.set(new URL(f.url).pathname, bytes);
      const digest = (algorithm) => createHash(algorithm).update(bytes).digest('hex');
      return { ...f, size: bytes.length, hashes: { sha1: digest('sha1'), sha512: digest('sha512') } };
    }),
  }));
  // A search for Lithium answers its project in the shape of the catalogue's hits.
  const lithiumHit = projectAsHit(search, lithium, 'jellysquid3');
  return {
    search: JSON.stringify(search),
    lithiumSearch: JSON.stringify({ ...search, hits: [lithiumHit], total_hits: 1 }),
    lithium: JSON.stringify(lithium),
    versions,
    files,
    manifest: readFileSync(path.join(realDir, 'mojang/version_manifest_v2.json')),
  };
}

test('a search shows the catalogue\'s hits; a mod installed into a Fabric instance lands in mods/', { skip }, async () => {
  const data = catalogue();
  const icon = gradientPng(64, [14, 165, 233], [99, 102, 241]);
  const mirror = await startTlsMirror({
    hosts: ['api.modrinth.com', 'cdn.modrinth.com', 'piston-meta.mojang.com'],
    engineHosts: ['cdn.modrinth.com'],
    route: ({ host, path: p, query }) => {
      if (host === 'piston-meta.mojang.com' && p === '/mc/game/version_manifest_v2.json') return { body: data.manifest };
      if (host === 'api.modrinth.com') {
        if (p === '/v2/search') {
          if (!/lith/i.test(query.get('query') ?? '')) return { body: data.search };
          // answered as the type asked for, so that the version picker shows the real version list
          const type = /project_type:modpack/.test(query.get('facets') ?? '') ? 'modpack' : 'mod';
          return { body: data.lithiumSearch.replace('"project_type":"mod"', `"project_type":"${type}"`) };
        }
        if (p === '/v2/project/gvQqBUqZ') return { body: data.lithium };
        if (p === '/v2/project/gvQqBUqZ/version') return { body: JSON.stringify(versionList(data.versions, query)) };
      }
      if (host === 'cdn.modrinth.com') {
        if (data.files.has(p)) return { type: 'application/java-archive', body: data.files.get(p) };
        if (/\.(png|webp)$/.test(p)) return { type: 'image/png', body: icon };
      }
      return null;
    },
  });
  let app;
  try {
    app = await startApp({ launcher: testLauncherPath, args: mirror.launcherArgs });
    const { page } = app;
    await watchToasts(page);
    await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 20000 });
    const created = await page.evaluate(() =>
      window.__QUARN_IPC__.invoke('create_instance', { payload: { name: 'Optimizada', version: '1.20.1', loader: 'Fabric' } }),
    );
    await page.reload();
    await page.waitForSelector('[data-capsule]', { timeout: 20000 });

    await page.click('nav [aria-label="Centro de contenido"]');
    await page.waitForSelector('[data-results="hits"]', { timeout: 20000 });
    const titles = await page.$$eval('[data-hit] h3', (h) => h.map((x) => x.textContent));
    assert.deepEqual(titles, JSON.parse(data.search).hits.map((h) => h.title));
    assert.equal(await page.textContent('[data-search-status]'), '13.560 resultados · instalación verificada SHA-512');
    assert.ok(
      mirror.requests.some((r) => r.host === 'api.modrinth.com' && r.path === '/v2/search' && new URLSearchParams(r.query).get('limit') === '12'),
    );
    // the icons come from the CDN host, without naming the page they are shown on
    await page.waitForFunction(() => [...document.querySelectorAll('[data-hit] img')].every((i) => i.complete && i.naturalWidth > 0), null, { timeout: 20000 });
    const iconRequests = mirror.requests.filter((r) => r.host === 'cdn.modrinth.com' && r.path.endsWith('.png'));
    // (the dashboard the app opens on shows featured packs from the same search, so an icon may be asked twice)
    assert.equal(new Set(iconRequests.map((r) => r.path)).size, 3);
    assert.ok(iconRequests.every((r) => r.referer === null));
    await page.mouse.move(1350, 850);
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: path.join(artifactsDir, 'app-content-modrinth-search.png') });

    // the version picker draws only the rows in view of the project's 43 versions
    await page.fill('[aria-label="Buscar"]', 'lithium');
    await page.waitForSelector('[data-hit="gvQqBUqZ"][data-project-type="modpack"]', { timeout: 20000 });
    await page.click('[data-hit="gvQqBUqZ"] button');
    await page.waitForSelector('[data-version-list] [data-version]', { timeout: 20000 });
    const drawn = await page.$$eval('[data-version]', (r) => r.map((x) => x.dataset.version));
    assert.equal(drawn[0], data.versions[0].id);
    assert.ok(drawn.length < 20, `${drawn.length} of ${data.versions.length} rows drawn`);
    await page.mouse.move(10, 850);
    await page.screenshot({ path: path.join(artifactsDir, 'app-content-modpack-picker.png') });
    await page.$eval('[data-version-list]', (el) => el.scrollTo(0, el.scrollHeight));
    await page.waitForSelector(`[data-version="${data.versions.at(-1).id}"]`);
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-version-picker]', { state: 'detached' });

    await page.click('[aria-label="Tipo"] button:text-is("Mod")');
    await page.waitForSelector('[data-hit="gvQqBUqZ"][data-project-type="mod"]', { timeout: 20000 });
    assert.equal(await page.$eval('select[aria-label="Instalar en"]', (s) => s.selectedOptions[0].textContent), 'Optimizada (Fabric 1.20.1)');
    await page.click('[data-hit="gvQqBUqZ"] button');
    await toastSays(page, 'Lithium: Contenido instalado y verificado (1 archivos nuevos).');
    await page.screenshot({ path: path.join(artifactsDir, 'app-content-mod-installed.png') });

    const mods = path.join(app.dataHome, DATA_ID, 'instances', created.id, 'mods');
    assert.deepEqual(readdirSync(mods), ['lithium-fabric-mc1.20.1-0.11.2.jar']);
    assert.equal(readFileSync(path.join(mods, 'lithium-fabric-mc1.20.1-0.11.2.jar'), 'utf8'), 'stand-in for lithium-fabric-mc1.20.1-0.11.2.jar\n');
    // the picker asked for every version; the install only for the target's game version and loader
    const listed = mirror.requests
      .filter((r) => r.path === '/v2/project/gvQqBUqZ/version')
      .map((r) => [new URLSearchParams(r.query).get('game_versions'), new URLSearchParams(r.query).get('loaders')]);
    assert.deepEqual(listed, [
      [null, null],
      ['["1.20.1"]', '["fabric"]'],
    ]);
  } finally {
    await app?.stop();
    await mirror.close();
  }
});

// The CurseForge mirror's export of real mod records as the API sends them: `_id` back to `id`
// and dates back to text.
function curseForgeMods() {
  const asApi = (v) => {
    if (Array.isArray(v)) return v.map(asApi);
    if (v && typeof v === 'object') {
      if (Object.keys(v).length === 1 && '$date' in v) return v.$date;
      return Object.fromEntries(Object.entries(v).map(([k, m]) => [k === '_id' ? 'id' : k, asApi(m)]));
    }
    return v;
  };
  return asApi(JSON.parse(readFileSync(path.join(realDir, 'curseforge/mcim-export-mods.json'), 'utf8')));
}

const SETTINGS_SECTIONS = ['general', 'appearance', 'friends', 'java', 'storage', 'defaults', 'privacy', 'notifications', 'about'];

test('CurseForge shows the catalogue\'s hits; a mod for a Vanilla instance asks for a loader; every settings section', { skip }, async () => {
  const mods = curseForgeMods();
  const icon = gradientPng(64, [241, 100, 54], [234, 179, 8]);
  const mirror = await startTlsMirror({
    hosts: ['api.curseforge.com', 'media.forgecdn.net', 'piston-meta.mojang.com'],
    engineHosts: ['media.forgecdn.net'],
    route: ({ host, path: p }) => {
      if (host === 'piston-meta.mojang.com' && p === '/mc/game/version_manifest_v2.json') {
        return { body: readFileSync(path.join(realDir, 'mojang/version_manifest_v2.json')) };
      }
      if (host === 'api.curseforge.com') {
        if (p === '/v1/mods/search') return { body: JSON.stringify({ data: mods, pagination: { index: 0, pageSize: 12, resultCount: mods.length, totalCount: 48_210 } }) };
        const one = mods.find((m) => p === `/v1/mods/${m.id}`);
        if (one) return { body: JSON.stringify({ data: one }) };
      }
      if (host === 'media.forgecdn.net') return { type: 'image/png', body: icon };
      return null;
    },
  });
  let app;
  try {
    app = await startApp({ launcher: testLauncherPath, args: mirror.launcherArgs, env: { QUARN_CURSEFORGE_API_KEY: 'mirror-key-0123456789abcdef' } });
    const { page } = app;
    await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 20000 });
    await page.evaluate(() =>
      window.__QUARN_IPC__.invoke('create_instance', { payload: { name: 'Clásico', version: '1.20.1', loader: 'Vanilla' } }),
    );
    await page.reload();
    await page.waitForSelector('[data-capsule]', { timeout: 20000 });

    await page.click('nav [aria-label="Centro de contenido"]');
    await page.click('[aria-label="Catálogo"] button:has-text("CurseForge")');
    await page.click('[aria-label="Tipo"] button:text-is("Mod")');
    await page.waitForSelector('[data-results="hits"] [data-hit="946010"]', { timeout: 20000 });
    assert.deepEqual(await page.$$eval('[data-hit] h3', (h) => h.map((x) => x.textContent)), mods.map((m) => m.name));
    assert.equal(await page.textContent('[data-search-status]'), '48.210 resultados · instalación verificada SHA-512');
    const searched = mirror.requests.filter((r) => r.path === '/v1/mods/search').map((r) => new URLSearchParams(r.query));
    assert.deepEqual(
      ['classId', 'pageSize', 'index'].map((k) => searched.at(-1).get(k)),
      ['6', '12', '0'],
    );
    await page.waitForFunction(() => [...document.querySelectorAll('[data-hit] img')].every((i) => i.complete && i.naturalWidth > 0), null, { timeout: 20000 });
    await page.mouse.move(1350, 850);
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: path.join(artifactsDir, 'app-content-curseforge-search.png') });

    // the Vanilla target sends the mod through the loader dialog, with the project's loaders
    assert.equal(await page.$eval('select[aria-label="Instalar en"]', (s) => s.selectedOptions[0].textContent), 'Clásico (Vanilla 1.20.1)');
    await page.click('[data-hit="946010"] button');
    await page.waitForSelector('[data-loader-dialog]', { timeout: 20000 });
    assert.match(await page.textContent('[data-loader-dialog]'), /La instancia «Clásico» es Vanilla\./);
    assert.deepEqual(await page.$$eval('[aria-label="Cargador compatible"] button', (b) => b.map((x) => x.textContent)), ['Forge', 'NeoForge']);
    assert.equal(await page.textContent('[data-create]'), 'Crear nueva instancia compatible (Forge 1.20.1)Crea una instancia nueva lista con Forge y el mod instalado');
    await page.mouse.move(10, 850);
    await page.screenshot({ path: path.join(artifactsDir, 'app-content-mod-needs-loader.png') });
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-loader-dialog]', { state: 'detached' });

    await page.click('nav [aria-label="Ajustes"]');
    await page.waitForSelector('[data-settings-form]');
    for (const id of SETTINGS_SECTIONS) {
      await page.click(`[data-section="${id}"]`);
      await page.waitForSelector(`[data-section-content="${id}"]`);
      if (id === 'java') await page.waitForSelector('[data-java-list], [data-no-java]', { timeout: 20000 });
      await page.mouse.move(1300, 840);
      await page.screenshot({ path: path.join(artifactsDir, `app-settings-${id}.png`) });
    }
    // the key came from the environment, so the defaults section reads it as active
    await page.click('[data-section="defaults"]');
    await page.waitForSelector('[data-section-content="defaults"] [data-key-badge]:has-text("Activa")', { timeout: 20000 });
  } finally {
    await app?.stop();
    await mirror.close();
  }
});
