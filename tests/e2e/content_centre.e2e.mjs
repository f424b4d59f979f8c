// The content centre of the real launcher, offscreen, against a Modrinth mirror on loopback
// under the real host names with the real catalogue records (../shared/fixtures/real): a search
// shows the catalogue's hits with their icons, and a mod installed into a Fabric instance is
// reported and lands in the instance's mods/ folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { artifactsDir, sourceDir, startApp, testLauncherPath } from './lib/app.mjs';
import { gradientPng, startTlsMirror } from './lib/tls_mirror.mjs';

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
  const lithiumHit = {
    ...search.hits[0],
    project_id: lithium.id,
    slug: lithium.slug,
    title: lithium.title,
    description: lithium.description,
    icon_url: lithium.icon_url,
    downloads: lithium.downloads,
    author: 'jellysquid3',
    gallery: [],
    featured_gallery: null,
  };
  return {
    search: JSON.stringify(search),
    lithiumSearch: JSON.stringify({ ...search, hits: [lithiumHit], total_hits: 1 }),
    lithium: JSON.stringify(lithium),
    versions,
    files,
    manifest: readFileSync(path.join(realDir, 'mojang/version_manifest_v2.json')),
  };
}

// The version list answers like the catalogue: only versions with one of the asked game
// versions and loaders.
function versionList(versions, query) {
  const wanted = (key) => (query.has(key) ? JSON.parse(query.get(key)) : null);
  const games = wanted('game_versions');
  const loaders = wanted('loaders');
  return versions.filter(
    (v) => (!games || games.some((g) => v.game_versions.includes(g))) && (!loaders || loaders.some((l) => v.loaders.includes(l))),
  );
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
  const app = await startApp({ launcher: testLauncherPath, args: mirror.launcherArgs });
  try {
    const { page } = app;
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
    assert.equal(iconRequests.length, 3);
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
    await page.$eval('[data-version-list]', (el) => el.scrollTo(0, el.scrollHeight));
    await page.waitForSelector(`[data-version="${data.versions.at(-1).id}"]`);
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-version-picker]', { state: 'detached' });

    await page.click('[aria-label="Tipo"] button:text-is("Mod")');
    await page.waitForSelector('[data-hit="gvQqBUqZ"][data-project-type="mod"]', { timeout: 20000 });
    assert.equal(await page.$eval('select[aria-label="Instalar en"]', (s) => s.selectedOptions[0].textContent), 'Optimizada (Fabric 1.20.1)');
    await page.click('[data-hit="gvQqBUqZ"] button');
    await page.waitForSelector('[data-toast-text]:text-is("Lithium: Contenido instalado y verificado (1 archivos nuevos).")', { timeout: 30000 });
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
    await app.stop();
    await mirror.close();
  }
});
