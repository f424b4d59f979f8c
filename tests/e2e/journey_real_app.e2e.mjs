// A new user's whole journey in the real window, on an X server of its own: the first start on
// an empty data folder, an account, an instance installed from a loopback mirror of the game's
// downloads, two runs of a stand-in game (one ends well and leaves a screenshot, one runs out of
// memory), the screenshots, servers and skin views, and a restart in another look. The remote
// hosts are one loopback server under their real names; the game is FakeGame of the launch tests
// on this machine's Java. Each step leaves a picture in build/test-artifacts/journey-*.png.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { artifactsDir, sourceDir, startApp, tempDataHome, testLauncherPath, until } from './lib/app.mjs';
import { startMirror } from './lib/https_mirror.mjs';
import { GAME_HOSTS, publishGameVersion } from './lib/mirror.mjs';
import { skinTexture } from './lib/png.mjs';
import { startStatusPeer } from './lib/status_peer.mjs';
import { WEBGL_ENGINE_FLAGS, WEBGL_ENV, startXvfb } from './lib/xvfb.mjs';
import { SKIN_ASSET_BASE_PATH } from './ui/views.mjs';

const has = (tool) => {
  try {
    execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};
const hasPeers = existsSync(path.join(sourceDir, 'tests', 'peers', 'node_modules', 'minecraft-protocol'));
const skip = !has('Xvfb')
  ? 'Xvfb is not installed'
  : !has('javac') || !has('jar')
    ? 'no JDK (javac, jar) for the stand-in game'
    : !hasPeers
      ? 'the test peers are not installed (scripts/install-test-peers)'
      : false;

const IDENTIFIER = 'zad.ezozeveradevo.rar';
const GAME_VERSION = '1.20.1';
const SHOT_NAME = '2026-01-02_10.11.12.png';
const ready = '#app-version[data-ready="true"]';

// FakeGame of the launch tests, built into a client jar.
function fakeGameJar() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quarn-journey-game-'));
  execFileSync('javac', ['-d', path.join(dir, 'classes'), path.join(sourceDir, 'tests', 'fixtures', 'fake_game', 'FakeGame.java')]);
  execFileSync('jar', ['--create', '--file', path.join(dir, 'client.jar'), '-C', path.join(dir, 'classes'), '.']);
  return readFileSync(path.join(dir, 'client.jar'));
}

// The routes of the one loopback server, and the same server seen as the game mirror.
const routes = {};
const asGameMirror = {
  serve(url, body) {
    const bytes = Buffer.from(body);
    routes[new URL(url).pathname] = { body: bytes, type: 'application/octet-stream' };
    return { sha1: createHash('sha1').update(bytes).digest('hex'), size: bytes.length };
  },
};
for (const [name, folder] of [['steve', 'wide'], ['alex', 'slim']]) {
  routes[`${SKIN_ASSET_BASE_PATH}${folder}/${name}.png`] = { body: skinTexture({ tint: name === 'alex' ? [30, 10, 0] : [0, 0, 0] }), type: 'image/png' };
}

let xvfb;
let mirror;
let peer;
let app;
let page;
let dataHome;
let instanceId;
let spawnedAt;

const shot = async (step) => {
  await page.evaluate(() => document.fonts.ready);
  await page.mouse.move(700, 858);
  await page.screenshot({ path: path.join(artifactsDir, `journey-${step}.png`) });
};
const toast = (pattern) =>
  page.waitForFunction((p) => new RegExp(p).test(document.querySelector('[data-toast-text]')?.textContent ?? ''), pattern.source, { timeout: 60000 });
const dialogClosed = () => page.waitForSelector('[role="dialog"]', { state: 'detached' });
const openTab = async (label, view) => {
  await page.click(`nav [aria-label="${label}"]`);
  await page.waitForSelector(`main [data-view="${view}"]`);
};
const ipc = (command, args = {}) =>
  page.evaluate(([c, a]) => window.__QUARN_IPC__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: String(e) })), [command, args]);
// A start-up offer of Java (a machine without a suitable one) is not this journey's business.
const declineJavaOffer = async () => {
  if (await page.$('[data-java-state]')) {
    await page.click('text=Recordármelo más tarde');
    await dialogClosed();
  }
};

async function launch() {
  spawnedAt = Date.now();
  app = await startApp({
    launcher: testLauncherPath,
    dataHome,
    args: mirror.launcherArgs(WEBGL_ENGINE_FLAGS),
    env: WEBGL_ENV(xvfb.display),
  });
  page = app.page;
  await page.setViewportSize({ width: 1360, height: 860 });
  await page.waitForSelector(ready, { timeout: 60000 });
  await page.waitForFunction(() => performance.getEntriesByName('quarn-settled').length === 1, null, { timeout: 60000 });
}

describe('a new user\'s journey in the real window', { skip, timeout: 900000 }, () => {
  before(async () => {
    xvfb = await startXvfb();
    peer = await startStatusPeer({ maxPlayers: 10, joining: 1 });
    mirror = await startMirror([...GAME_HOSTS, 'raw.githubusercontent.com', 'api.modrinth.com', 'cdn.modrinth.com'], routes);
    dataHome = tempDataHome();
  });

  after(async () => {
    await app?.stop();
    await mirror?.close();
    await peer?.stop();
    await xvfb?.stop();
  });

  test('1. the first start on an empty data folder greets an explorer', async () => {
    await launch();
    const firstFrame = await page.evaluate(() => performance.timeOrigin + performance.getEntriesByName('quarn-first-frame')[0].startTime);
    console.log(`first frame of the shell ${((firstFrame - spawnedAt) / 1000).toFixed(2)} s after the process started (a loaded test machine)`);
    await declineJavaOffer();
    await page.waitForSelector('main [data-view="dashboard"]');
    assert.equal(await page.textContent('[data-view="dashboard"] h1'), 'Listo para despegar, Explorador');
    assert.deepEqual((await ipc('list_instances')).ok, []);
    await shot('1-first-start');
  });

  test('2. an offline account through the account menu', async () => {
    await page.click('[aria-label="Selector de cuenta"]');
    await page.click('[role="menu"] >> text=Añadir cuenta');
    await page.click('text=Cuenta Local');
    await page.fill('#offline-username', 'Quarnauta');
    await page.click('text=Crear perfil local');
    await dialogClosed();
    await toast(/^Cuenta local «Quarnauta» creada\.$/);
    // ---- SLOT (step 2, second half): a Microsoft sign-in by device code against the identity
    // fixture services (tokens into the keyring, both accounts in the menu) goes here.
    await page.click('[aria-label="Selector de cuenta"]');
    await page.waitForSelector('[role="menu"] >> text=Quarnauta');
    await shot('2-accounts');
    await page.keyboard.press('Escape');
    assert.equal(await page.textContent('[data-view="dashboard"] h1'), 'Listo para despegar, Quarnauta');
  });

  test('3. a new instance installs from the mirror with its progress on the card', async () => {
    // The game asks for this machine's Java, so the run below needs no download of one.
    const javas = (await ipc('detect_java_installations')).ok?.installations ?? [];
    assert.ok(javas.length > 0, 'a Java on this machine');
    const javaMajor = Math.max(...javas.map((j) => j.majorVersion));
    publishGameVersion(asGameMirror, { id: GAME_VERSION, javaMajor, clientJar: fakeGameJar(), mainClass: 'FakeGame' });
    let release;
    const clientPath = Object.keys(routes).find((p) => p.endsWith('/client.jar'));
    routes[clientPath].gate = new Promise((resolve) => (release = resolve));

    await page.click('nav [aria-label="Biblioteca"]');
    await page.click('[data-library-empty] >> text=Nueva instancia');
    await page.waitForFunction((v) => document.querySelector('[data-version-selector] span')?.textContent === v, GAME_VERSION, { timeout: 30000 });
    // ---- SLOT (step 3): the Fabric loader, once the mirror also answers for Fabric's meta and maven.
    await page.fill('#new-instance-name', `Vanilla ${GAME_VERSION}`);
    await page.click('button[type="submit"]');
    await dialogClosed();
    await page.waitForSelector('[data-view="library"] [data-instance]');
    instanceId = await page.getAttribute('[data-instance]', 'data-instance');
    await until(() => mirror.requests.some((r) => r.path === clientPath), { timeoutMs: 60000, what: 'the client jar asked for' });
    await page.waitForSelector('[data-instance][data-state="installing"]');
    await shot('3-installing');
    release();
    await page.waitForSelector('[data-instance][data-state="ready"]', { timeout: 120000 });
  });

  // ---- SLOT (step 4): the content centre. Search the Modrinth fixtures, install a mod with a
  // dependency into the instance, and install a Deflate64 .mrpack through "Importar .mrpack".
  test('4. the content centre (waits for the content centre)', { todo: 'the content centre is not on this branch yet' }, () => {});

  test('5. play: the game runs on this machine\'s Java, the console streams its log, a screenshot lands, play time grows', async () => {
    const folder = path.join(dataHome, IDENTIFIER, 'instances', instanceId);
    await page.click('[data-instance] [aria-label="Ajustes y memoria RAM"]');
    await page.fill('#instance-settings-jvm', `-Dfake.mode=exit -Dfake.screenshot=${SHOT_NAME}`);
    await page.click('[role="dialog"] button:has-text("Guardar")');
    await dialogClosed();
    const playedBefore = Number((await page.evaluate(() => localStorage.getItem('quarn.playtime.v2'))) ?? 0);

    await page.click('[data-instance] button:has-text("Jugar")');
    await page.click('[aria-label="Abrir consola de Minecraft"][aria-pressed="false"]');
    await page.waitForSelector('[data-console-log]');
    await page.waitForFunction(() => /stdout goes on/.test(document.querySelector('[data-console-log]')?.textContent ?? ''), null, { timeout: 60000 });
    await until(() => existsSync(path.join(folder, 'screenshots', SHOT_NAME)), { timeoutMs: 60000, what: 'the screenshot in the instance' });
    await page.waitForSelector('[data-instance][data-state="ready"]', { timeout: 60000 });
    const log = await page.textContent('[data-console-log]');
    assert.match(log, /\[main\/INFO\]: cwd .*instances/);
    await shot('5-played');
    await until(async () => Number(await page.evaluate(() => localStorage.getItem('quarn.playtime.v2'))) > playedBefore, { what: 'the play time' });
  });

  test('6. a run that runs out of memory: the crash toast and the console explain it', async () => {
    await page.click('[aria-label="Abrir consola de Minecraft"][aria-pressed="true"]');
    await page.waitForSelector('[data-console-log]', { state: 'detached' });
    await page.click('[data-instance] [aria-label="Ajustes y memoria RAM"]');
    await page.fill('#instance-settings-jvm', '-Dfake.mode=oom');
    await page.click('[role="dialog"] button:has-text("Guardar")');
    await dialogClosed();
    await page.click('[data-instance] button:has-text("Jugar")');
    await toast(/^Crash detectado: /);
    await page.waitForSelector('[data-crash-card]', { timeout: 60000 });
    assert.match(await page.textContent('[data-crash-card]'), /memoria/i);
    await shot('6-crash');
  });

  test('7. the screenshot in its gallery and viewer, a server online, a skin on the 3D model', async () => {
    await page.keyboard.press('Escape');
    await openTab('Capturas', 'screenshots');
    const key = `${instanceId}::${SHOT_NAME}`;
    await page.waitForSelector(`[data-shot="${key}"]`, { timeout: 30000 });
    await page.click(`[data-shot="${key}"] button[aria-label^="Ver "]`);
    await page.waitForSelector('[data-viewer-picture="full"]', { timeout: 30000 });
    assert.deepEqual(await page.$eval('[data-viewer-picture]', (img) => [img.naturalWidth, img.naturalHeight]), [320, 180]);
    await shot('7a-screenshot-viewer');
    await page.keyboard.press('Escape');

    await openTab('Servidores', 'servers');
    await page.fill('input[placeholder="Mi servidor Survival"]', 'Servidor del barrio');
    await page.fill('input[placeholder="play.ejemplo.net o localhost:25565"]', `127.0.0.1:${peer.port}`);
    await page.click('button:has-text("Guardar")');
    await page.waitForSelector('[data-state="online"]', { timeout: 60000 });
    assert.match(await page.textContent('[data-state="online"] [data-status]'), /^1\/10 jugadores \(\d+ ms\)$/);
    await shot('7b-server-online');

    await openTab('Estudio de Skins', 'skins');
    await page.waitForSelector('[data-viewer="ready"]', { timeout: 60000 });
    await page.click('[role="tab"]:has-text("Predefinidos")');
    await page.click('[data-skin-tile="default-alex"]');
    await page.click('button:has-text("Aplicar skin al perfil local")');
    await toast(/^Skin guardada para este perfil local\./);
    const accountId = (await ipc('list_accounts')).ok.accounts[0].id;
    assert.equal((await ipc('get_account_local_skin', { accountId })).ok.skin.name, 'Alex');
    await page.waitForFunction(() => document.querySelector('[data-viewer]')?.getAttribute('data-viewer-skin')?.length > 0);
    await shot('7c-skin-studio');
  });

  test('8. the light theme and the modern dock survive a restart, with the account and the instance', async () => {
    // ---- SLOT (step 8): through the settings dialog once it lands; until then the settings
    // record is written as the dialog writes it.
    await page.evaluate(() => {
      const record = JSON.parse(localStorage.getItem('quarn.settings.v2') ?? '{}');
      localStorage.setItem('quarn.settings.v2', JSON.stringify({ language: 'es', compact: false, motion: true, javaPath: '', memoryGb: 4, ...record, theme: 'light', layoutMode: 'modern' }));
    });
    await page.reload();
    await page.waitForSelector(ready);
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    await app.stop();
    app = null;

    await launch();
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    assert.ok(await page.$('nav[aria-label="Dock de navegación"]'));
    assert.equal(await page.textContent('[data-view="dashboard"] h1'), 'Listo para despegar, Quarnauta');
    const instances = (await ipc('list_instances')).ok;
    assert.deepEqual(instances.map((i) => [i.id, i.installed]), [[instanceId, true]]);
    assert.ok(readdirSync(path.join(dataHome, IDENTIFIER, 'instances', instanceId, 'screenshots')).includes(SHOT_NAME));
    await shot('8-restarted');
  });
});
