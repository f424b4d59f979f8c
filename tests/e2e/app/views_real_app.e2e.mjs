// The views in the real launcher window on an X server of their own (WebGL needs one): the skin
// studio draws the player in 3D and applies a built-in skin downloaded by the back end, the
// screenshots view lists pictures written into an instance, and the servers view shows a
// loopback game server of the minecraft-protocol package online. Remote hosts (the skin
// textures, Modrinth and its CDN) are a loopback mirror under their real names. At the end it
// takes the pictures of every view in the dark and the light theme at three window sizes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifactsDir, sourceDir, startApp, tempDataHome, testLauncherPath, until } from '../lib/app.mjs';
import { countViewerFrames, mostFramesAt, viewerComesToStand, viewerFramesOver, viewerMoves } from '../lib/viewer_frames.mjs';
import { startMirror } from '../lib/https_mirror.mjs';
import { toastSays, watchToasts } from '../lib/toasts.mjs';
import { SKIN_PARTS, scenery, skinTexture } from '../lib/png.mjs';
import { startStatusPeer } from '../lib/status_peer.mjs';
import { WEBGL_ENGINE_FLAGS, WEBGL_ENV, startXvfb } from '../lib/xvfb.mjs';
import { openTab } from '../lib/view_area.mjs';
import { SKIN_ASSET_BASE_PATH } from '../views/views.mjs';

const hasXvfb = (() => {
  try {
    execFileSync('sh', ['-c', 'command -v Xvfb'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();
const hasPeers = existsSync(path.join(sourceDir, 'tests', 'peers', 'node_modules', 'minecraft-protocol'));
const skip = !hasXvfb ? 'Xvfb is not installed' : !hasPeers ? 'the test peers are not installed (scripts/install-test-peers)' : false;

const IDENTIFIER = 'zad.ezozeveradevo.rar';
const BUILTINS = [['steve', 'wide'], ['alex', 'slim'], ['zuri', 'wide'], ['sunny', 'wide'], ['noor', 'slim'], ['makena', 'slim'], ['kai', 'wide'], ['efe', 'slim']];

// The Modrinth search answer: the real answer's shape with three modpacks in it.
function featuredAnswer() {
  const real = path.resolve(sourceDir, '..', 'shared', 'fixtures', 'real', 'modrinth', 'api-v2-search.json');
  const base = existsSync(real) ? JSON.parse(readFileSync(real, 'utf8')).hits[0] : {};
  const packs = [
    ['qp1', 'Horizonte Técnico', 'Automatización, energía y logística para servidores cooperativos.', 2_450_000],
    ['qp2', 'Aventura Serena', 'Exploración tranquila con biomas nuevos y mejoras visuales ligeras.', 812_000],
    ['qp3', 'Optimizado Plus', 'Más FPS y tiempos de carga menores sin cambiar el juego.', 5_300_000],
  ];
  return JSON.stringify({
    hits: packs.map(([id, title, description, downloads]) => ({
      ...base,
      project_id: id,
      slug: id,
      title,
      description,
      downloads,
      project_type: 'modpack',
      icon_url: `https://cdn.modrinth.com/data/${id}/icon.png`,
    })),
    offset: 0,
    limit: 3,
    total_hits: 3,
  });
}

function mirrorRoutes() {
  const routes = {};
  BUILTINS.forEach(([name, folder], i) => {
    routes[`${SKIN_ASSET_BASE_PATH}${folder}/${name}.png`] = { body: skinTexture({ tint: [i * 6, i * 3, 0] }), type: 'image/png' };
  });
  routes['/v2/search'] = { body: Buffer.from(featuredAnswer()), type: 'application/json' };
  for (const [n, id] of ['qp1', 'qp2', 'qp3'].entries()) routes[`/data/${id}/icon.png`] = { body: scenery(64, 64, n + 4), type: 'image/png' };
  return routes;
}

let xvfb;
let peer;
let mirror;
let app;
let dataHome;
let page;
let instanceId;
const ipc = (command, args = {}) =>
  page.evaluate(([c, a]) => window.__QUARN_IPC__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: e })), [command, args]);
// The view that was open fades out above the new one before it goes; a tab counts as open once
// it is the only view left.
const open = (view) => openTab(page, view);

// Pictures of the preview: the share of the stage whose colour differs from its background, and
// how many of those pixels carry the hue of the test skin's shirt (however the model is lit).
function stageStats(png) {
  return page.evaluate(async ([b64, shirt]) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const { data } = ctx.getImageData(0, 0, img.width, img.height);
    const bg = [data[0], data[1], data[2]];
    const ratio = (c) => [c[1] / Math.max(1, c[0]), c[2] / Math.max(1, c[0])];
    const [sg, sb] = ratio(shirt);
    let differ = 0;
    let shirtLike = 0;
    for (let i = 0; i < data.length; i += 4) {
      const c = [data[i], data[i + 1], data[i + 2]];
      if (Math.abs(c[0] - bg[0]) + Math.abs(c[1] - bg[1]) + Math.abs(c[2] - bg[2]) > 40) differ++;
      const [g, b] = ratio(c);
      if (c[1] > 60 && Math.abs(g - sg) < 0.25 * sg && Math.abs(b - sb) < 0.25 * sb) shirtLike++;
    }
    return { differ: differ / (data.length / 4), shirtLike };
  }, [png.toString('base64'), SKIN_PARTS.shirt]);
}

describe('views in the real window', { skip }, () => {
  before(async () => {
    xvfb = await startXvfb();
    peer = await startStatusPeer({ maxPlayers: 20, joining: 2 });
    mirror = await startMirror(['raw.githubusercontent.com', 'api.modrinth.com', 'cdn.modrinth.com'], mirrorRoutes());
    dataHome = tempDataHome();
    app = await startApp({ launcher: testLauncherPath, dataHome, args: mirror.launcherArgs(WEBGL_ENGINE_FLAGS), env: WEBGL_ENV(xvfb.display) });
    page = app.page;
    await watchToasts(page);
    await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 30000 });
    // an offline account, two instances and three screenshots written into the first one
    assert.ok((await ipc('create_offline_account', { username: 'Alex_01' })).ok);
    const first = await ipc('create_instance', { payload: { name: 'Supervivencia', icon: 'block:grass', version: '1.21.4', loader: 'Fabric' } });
    assert.ok(first.ok, JSON.stringify(first));
    instanceId = first.ok.id;
    assert.ok((await ipc('create_instance', { payload: { name: 'Creativo', icon: 'block:diamond', version: '1.20.1', loader: 'Vanilla', memoryMb: 6144 } })).ok);
    const shots = path.join(dataHome, IDENTIFIER, 'instances', instanceId, 'screenshots');
    mkdirSync(shots, { recursive: true });
    const now = Date.now() / 1000;
    ['2025-06-01_18.20.11.png', '2025-06-02_20.01.45.png', '2025-06-03_09.15.02.png'].forEach((name, i) => {
      const file = path.join(shots, name);
      writeFileSync(file, scenery(640, 360, i + 1));
      utimesSync(file, now - i * 86400, now - i * 86400);
    });
    await page.evaluate(() => localStorage.setItem('quarn.playtime.v2', '9240'));
    await page.reload();
    await page.waitForSelector('#app-version[data-ready="true"]');
  });

  after(async () => {
    await app?.stop();
    await mirror?.close();
    await peer?.stop();
    await xvfb?.stop();
  });

  test('the skin studio draws the player in 3D, applies a built-in skin and releases the viewer when left', async () => {
    await open('skins');
    await page.waitForSelector('[data-viewer="ready"]', { timeout: 60000 });
    const steve = `https://raw.githubusercontent.com${SKIN_ASSET_BASE_PATH}wide/steve.png`;
    await until(async () => (await page.getAttribute('[data-viewer]', 'data-viewer-skin')) === steve, { timeoutMs: 60000, what: 'the skin on the model' });
    // a few frames after the texture, the model is drawn with it
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
    const stage = await page.locator('[data-viewer]').screenshot({ path: path.join(artifactsDir, 'skin-studio-stage.png') });
    const stats = await stageStats(stage);
    assert.ok(stats.differ > 0.05, `the stage is not blank (${(stats.differ * 100).toFixed(1)} % drawn)`);
    assert.ok(stats.shirtLike > 500, `the model wears the skin (${stats.shirtLike} shirt pixels)`);

    // the built-in tab draws every texture of the public host
    await page.click('[role="tab"]:has-text("Predefinidos")');
    await until(() => page.$$eval('[data-tab="defaults"] canvas[data-drawn="true"]', (c) => c.length === 8), { what: 'eight drawn tiles' });
    for (const [name, folder] of BUILTINS) {
      assert.ok(mirror.requests.some((r) => r.host === 'raw.githubusercontent.com' && r.path === `${SKIN_ASSET_BASE_PATH}${folder}/${name}.png`), `${folder}/${name}.png`);
    }

    // applying Alex: the back end downloads the texture from the same host and keeps it locally
    await page.click('[data-skin-tile="default-alex"]');
    await page.click('button:has-text("Aplicar skin al perfil local")');
    await toastSays(page, 'Skin guardada para este perfil local. Visible en Quarn Launcher.');
    await page.click('[role="tab"]:has-text("Mis Skins (1)")');
    assert.equal(await page.textContent('[data-tab="saved"] [data-skin-tile] span[title]'), 'Alex');
    const local = await ipc('get_account_local_skin', { accountId: (await ipc('list_accounts')).ok.accounts[0].id });
    assert.equal(local.ok.skin.name, 'Alex');
    assert.equal(local.ok.skin.model, 'slim');
    await page.waitForSelector('[aria-label="Selector de cuenta"] [data-avatar-drawn="true"]');

    await open('servers');
    assert.equal(await page.locator('[data-viewer]').count(), 0, 'the 3D viewer left with the studio');
  });

  test('the 3D viewer draws at most 30 frames a second while the model walks (under reduced motion too), and none while it stands still or nobody can see it', async () => {
    await open('skins');
    await page.waitForSelector('[data-viewer="ready"]', { timeout: 60000 });
    const framesIn = await countViewerFrames(page);
    const choose = async (text) => {
      await page.click(`[role="group"][aria-label] button:has-text("${text}")`);
      await page.waitForSelector(`[role="group"][aria-label] button:has-text("${text}")[aria-pressed="true"]`);
    };
    const pressedAnimation = await page.textContent('[role="group"][aria-label] button[aria-pressed="true"]');
    assert.equal(pressedAnimation, 'Caminar', 'the model walks by default');
    // it walks (however slowly a busy machine draws), and never faster than the cap: counted over the time
    // actually measured, as a late timer counts more frames over a longer span
    await viewerMoves(page);
    const walking = await viewerFramesOver(page, 2000);
    assert.ok(walking.frames <= mostFramesAt(30, walking.ms), `${walking.frames} frames in ${walking.ms.toFixed(0)} ms while walking`);

    await choose('Quieto');
    await viewerComesToStand(framesIn, 'the model standing still');
    assert.equal(await framesIn(1000), 0, 'no frame while the model stands still and the camera does not move');
    // a drag of the camera draws it again
    const box = await page.locator('[data-viewer] canvas').boundingBox();
    const before = await page.evaluate(() => window.__viewerFrames);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 60, box.y + box.height / 2, { steps: 6 });
    await page.mouse.up();
    await until(async () => (await page.evaluate(() => window.__viewerFrames)) > before, { what: 'a drag drawing the turned model' });

    // the window unmapped by its window manager (another workspace): the page is hidden and draws nothing
    await choose('Caminar');
    const env = { ...process.env, DISPLAY: xvfb.display };
    const windowId = execFileSync('xdotool', ['search', '--name', '^Quarn Launcher$'], { env }).toString().trim().split('\n')[0];
    execFileSync('xdotool', ['windowunmap', '--sync', windowId], { env });
    try {
      await until(async () => (await page.evaluate(() => document.visibilityState)) === 'hidden', { what: 'the page hidden with its window' });
      assert.equal(await framesIn(1000), 0, 'no frame while the window is out of sight');
    } finally {
      execFileSync('xdotool', ['windowmap', '--sync', windowId], { env });
    }
    await until(async () => (await page.evaluate(() => document.visibilityState)) === 'visible', { what: 'the page visible again' });
    // the engine takes back its surfaces first, which a busy machine may take seconds to do
    await until(async () => (await framesIn(500)) > 0, { timeoutMs: 15000, what: 'the model walking again once the window is back' });

    // reduced motion calms the page's transitions, not the motion chosen for the model: under
    // the system's preference the model walks on, within the same cap, and "Quieto" stands still
    await page.emulateMedia({ reducedMotion: 'reduce' });
    try {
      await viewerMoves(page);
      const reducedWalking = await viewerFramesOver(page, 2000);
      assert.ok(
        reducedWalking.frames <= mostFramesAt(30, reducedWalking.ms),
        `${reducedWalking.frames} frames in ${reducedWalking.ms.toFixed(0)} ms while walking under reduced motion`,
      );
      await choose('Quieto');
      await viewerComesToStand(framesIn, 'the model standing still under reduced motion');
      assert.equal(await framesIn(1000), 0, 'no frame under reduced motion while the model stands still');
      await choose('Caminar');
    } finally {
      await page.emulateMedia({ reducedMotion: null });
    }
  });

  test('the screenshots view lists the pictures written into an instance and shows them whole', async () => {
    await open('screenshots');
    await page.waitForSelector('[data-grid]', { timeout: 30000 });
    const names = await page.$$eval('[data-shot]', (s) => s.map((x) => x.getAttribute('data-shot')));
    assert.deepEqual(names, ['2025-06-01_18.20.11.png', '2025-06-02_20.01.45.png', '2025-06-03_09.15.02.png'].map((n) => `${instanceId}::${n}`));
    assert.equal(await page.textContent('[data-view="screenshots"] [data-count]'), '3');
    assert.equal(await page.textContent(`[data-shot="${names[0]}"] span`), 'Supervivencia');
    assert.deepEqual(await page.$$eval('[data-section-title]', (s) => s.map((x) => x.getAttribute('data-section-title'))), ['Hoy', 'Ayer', 'Esta semana']);
    await page.click(`[data-shot="${names[1]}"] button[aria-label^="Ver "]`);
    await page.waitForSelector('[data-viewer-picture="full"]', { timeout: 30000 });
    assert.deepEqual(await page.$eval('[data-viewer-picture]', (img) => [img.naturalWidth, img.naturalHeight]), [640, 360]);
    assert.match(await page.textContent('[data-viewer-details]'), /^Supervivencia · .* · 640×360 · \d+\.\d KB$/);
    await page.keyboard.press('Escape');
  });

  test('the servers view shows a loopback game server online with its players', async () => {
    await open('servers');
    const add = async (name, address) => {
      await page.fill('input[placeholder="Mi servidor Survival"]', name);
      await page.fill('input[placeholder="play.ejemplo.net o localhost:25565"]', address);
      await page.click('button:has-text("Guardar")');
    };
    await add('Servidor de la familia', `127.0.0.1:${peer.port}`);
    await until(async () => (await page.$$eval('[data-state="online"] [data-status]', (s) => s.map((x) => x.textContent)))[0], { timeoutMs: 20000, what: 'the server online' });
    assert.match(await page.textContent('[data-state="online"] [data-status]'), /^2\/20 jugadores \(\d+ ms\)$/);
    // nothing listens on port 9 of loopback
    await add('Apagado', '127.0.0.1:9');
    await page.waitForSelector('[data-state="offline"]', { timeout: 20000 });
    assert.equal(await page.textContent('[data-state="offline"] [data-status]'), 'Fuera de línea');
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('quarn.servers.v2'))).length, 2);
    await page.click('[data-state="online"] [aria-label="Copiar dirección"]');
    await toastSays(page, `Dirección copiada: 127.0.0.1:${peer.port}`);
  });

  test('pictures of every view in the dark and the light theme at three window sizes, and in OLED and compact', { timeout: 600000 }, async () => {
    await page.evaluate(() => localStorage.setItem('quarn.friends.v2', JSON.stringify([{ id: 'f1', username: 'Notch', addedAt: 1 }, { id: 'f2', username: 'jeb_', addedAt: 2 }])));
    const views = [
      ['dashboard', '[data-featured]'],
      ['skins', '[data-viewer-skin^="data:"]'],
      ['screenshots', '[data-grid]'],
      ['servers', '[data-state="online"]'],
    ];
    const runs = [
      ['dark', false, [[1360, 860], [1000, 660], [1920, 1080]]],
      ['light', false, [[1360, 860], [1000, 660], [1920, 1080]]],
      ['oled', false, [[1360, 860]]],
      ['dark', true, [[1360, 860]]],
    ];
    for (const [theme, compact, sizes] of runs) {
      const record = { language: 'es', theme, accent: '#0EA5E9', layoutMode: 'modern', compact, motion: false, javaPath: '', memoryGb: 4 };
      await page.evaluate((r) => localStorage.setItem('quarn.settings.v2', JSON.stringify(r)), record);
      const look = compact ? `${theme}-compact` : theme;
      for (const [width, height] of sizes) {
        await page.setViewportSize({ width, height });
        await page.reload();
        await page.waitForSelector('#app-version[data-ready="true"]');
        for (const [view, ready] of views) {
          await open(view);
          await page.waitForSelector(ready, { timeout: 60000 });
          await page.mouse.move(width / 2, height - 2);
          await page.screenshot({ path: path.join(artifactsDir, `view-${view}-${look}-${width}x${height}.png`) });
        }
        await page.click('nav [aria-label="Amigos"]');
        await page.waitForSelector('aside[aria-label="Amigos"] [data-friend]');
        await page.screenshot({ path: path.join(artifactsDir, `view-friends-${look}-${width}x${height}.png`) });
        await page.keyboard.press('Escape');
      }
    }
  });
});
