// A new user's whole journey in the real window, on an X server of its own: the first start on
// an empty data folder, a local account and a Microsoft sign-in, a Fabric instance installed from
// a loopback mirror of the game's and the loader's downloads, a mod with its dependency and a
// modpack from the content centre, two runs of a stand-in game (one ends well and leaves a
// screenshot, one runs out of memory), the screenshots, servers and skin views, the copies to the
// system clipboard, a restart in another look chosen in the settings, and the window closed with
// nothing written outside the data folder but caches (in a home of the journey's own). The remote
// hosts are one loopback server under their real names answering with the real records of
// ../shared/fixtures/real (each download replaced by stand-in bytes whose digests the records then
// carry); the game is FakeGame of the launch tests on this machine's Java. Each step leaves a
// picture in build/test-artifacts/journey-*.png.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { artifactsDir, madeUnder, sourceDir, startApp, tempFolder, testLauncherPath, until } from '../lib/app.mjs';
import { startMirror } from '../lib/https_mirror.mjs';
import { GAME_HOSTS, publishGameVersion } from '../lib/mirror.mjs';
import { skinTexture } from '../lib/png.mjs';
import { startStatusPeer } from '../lib/status_peer.mjs';
import { projectAsHit, versionList } from '../lib/modrinth_records.mjs';
import { gradientPng } from '../lib/tls_mirror.mjs';
import { toastSays, watchToasts } from '../lib/toasts.mjs';
import { openTab } from '../lib/view_area.mjs';
import { WEBGL_ENGINE_FLAGS, WEBGL_ENV, startXvfb } from '../lib/xvfb.mjs';
import { SKIN_ASSET_BASE_PATH } from '../views/views.mjs';
import { hasCommand as has } from '../lib/host_tools.mjs';

const realDir = path.resolve(sourceDir, '..', 'shared', 'fixtures', 'real');
const hasPeers = existsSync(path.join(sourceDir, 'tests', 'peers', 'node_modules', 'minecraft-protocol'));
const missing = [
  [!has('Xvfb'), 'Xvfb is not installed'],
  [!has('xdotool'), 'xdotool (the hand on the file chooser) is not installed'],
  [!has('xclip'), 'xclip (the reader of the clipboard) is not installed'],
  [!has('javac') || !has('jar'), 'no JDK (javac, jar) for the stand-in game'],
  [!has('7zz'), '7-Zip (7zz) is not installed'],
  [!hasPeers, 'the test peers are not installed (scripts/install-test-peers)'],
  [!existsSync(realDir), 'shared/fixtures/real is absent beside the checkout'],
  // The Microsoft sign-in stores its tokens in the keyring: a throwaway one only.
  [!process.env.QUARN_TEST_KEYRING, "no throwaway keyring: run through scripts/with-keyring (never the user's own)"],
].find(([absent]) => absent);
const skip = missing ? missing[1] : false;

const IDENTIFIER = 'zad.ezozeveradevo.rar';
const GAME_VERSION = '1.20.1';
const FABRIC_LOADER = '0.16.10';
const SHOT_NAME = '2026-01-02_10.11.12.png';
const ready = '#app-version[data-ready="true"]';
const digest = (algorithm, bytes) => createHash(algorithm).update(bytes).digest('hex');
const real = (rel) => JSON.parse(readFileSync(path.join(realDir, rel), 'utf8'));
const json = (value) => ({ body: Buffer.from(JSON.stringify(value)), type: 'application/json' });

// FakeGame of the launch tests, built into a client jar; and a jar with nothing but a manifest,
// the stand-in for every library of the loader.
function buildJars() {
  const dir = tempFolder('quarn-journey-game-');
  execFileSync('javac', ['-d', path.join(dir, 'classes'), path.join(sourceDir, 'tests', 'fixtures', 'fake_game', 'FakeGame.java')]);
  execFileSync('jar', ['--create', '--file', path.join(dir, 'client.jar'), '-C', path.join(dir, 'classes'), '.']);
  mkdirSync(path.join(dir, 'empty'));
  execFileSync('jar', ['--create', '--file', path.join(dir, 'library.jar'), '-C', path.join(dir, 'empty'), '.']);
  return { client: readFileSync(path.join(dir, 'client.jar')), library: readFileSync(path.join(dir, 'library.jar')) };
}

// The routes of the one loopback server (by path, for every host), and the same server seen as
// the game mirror.
const routes = {};
const asGameMirror = {
  serve(url, body) {
    const bytes = Buffer.from(body);
    routes[new URL(url).pathname] = { body: bytes };
    return { sha1: digest('sha1', bytes), size: bytes.length };
  },
};
// The textures of the eight built-in skins, each in a tint of its own.
const BUILTIN_SKINS = [['steve', 'wide'], ['alex', 'slim'], ['zuri', 'wide'], ['sunny', 'wide'], ['noor', 'slim'], ['makena', 'slim'], ['kai', 'wide'], ['efe', 'slim']];
BUILTIN_SKINS.forEach(([name, folder], i) => {
  routes[`${SKIN_ASSET_BASE_PATH}${folder}/${name}.png`] = { body: skinTexture({ tint: [(i * 37) % 60, (i * 23) % 40, (i * 11) % 50] }), type: 'image/png' };
});

// Fabric's metadata service and Maven repository: the loader list for the game version as the
// service answers it (the real list up to this loader) and the real loader profile, whose main
// class is the stand-in game and whose libraries are the stand-in jar. Libraries the profile gives
// no digest for are checked against the repository's .sha1 file, as the real one offers.
function publishFabric(library) {
  const listed = real('fabric/meta-v2-versions-loader.json');
  const from = listed.findIndex((l) => l.version === FABRIC_LOADER);
  const intermediary = { maven: `net.fabricmc:intermediary:${GAME_VERSION}`, version: GAME_VERSION, stable: true };
  routes[`/v2/versions/loader/${GAME_VERSION}`] = json(listed.slice(from).map((loader) => ({ loader, intermediary })));
  const profile = real('fabric/fabric-loader-0.16.10-1.20.1.profile.json');
  const libSha1 = digest('sha1', library);
  profile.mainClass = 'FakeGame';
  profile.libraries = profile.libraries.map((lib) => {
    const [group, artifact, version] = lib.name.split(':');
    const file = `/${group.replaceAll('.', '/')}/${artifact}/${version}/${artifact}-${version}.jar`;
    routes[file] = { body: library };
    if (!lib.sha1) {
      routes[`${file}.sha1`] = { body: Buffer.from(libSha1), type: 'text/plain' };
      return lib;
    }
    return { ...lib, sha1: libSha1, size: library.length, md5: undefined, sha256: undefined, sha512: undefined };
  });
  routes[`/v2/versions/loader/${GAME_VERSION}/${FABRIC_LOADER}/profile/json`] = json(profile);
}

// A file of the catalogue's CDN, as stand-in bytes: the record's file with their digests.
function cdnFile(file) {
  const bytes = Buffer.from(`stand-in for ${file.filename ?? path.basename(file.path)}\n`);
  // asked for with a '+' of the name written out as %2B
  const where = new URL(file.url ?? file.downloads[0]).pathname.replaceAll('+', '%2B');
  routes[where] = { body: bytes, type: 'application/java-archive' };
  return { bytes, hashes: { sha1: digest('sha1', bytes), sha512: digest('sha512', bytes) } };
}

// Modrinth: the real search (the dashboard's featured packs and the centre's first page), a
// search for Lithium answered with its project, Lithium's real versions with the one for this
// game version and loader asking for Sodium, and Sodium's real versions.
const LITHIUM = 'gvQqBUqZ';
const SODIUM = 'AANobbMI';
function publishModrinth() {
  const search = real('modrinth/api-v2-search.json');
  const lithium = real('modrinth/api-v2-projects.json').find((p) => p.id === LITHIUM);
  const standIn = (f) => {
    const { bytes, hashes } = cdnFile(f);
    return { ...f, size: bytes.length, hashes };
  };
  const withFiles = (versions) => versions.map((v) => ({ ...v, files: v.files.map(standIn) }));
  const fits = (v) => v.game_versions.includes(GAME_VERSION) && v.loaders.includes('fabric');
  const lithiumVersions = withFiles(real('modrinth/api-v2-project-versions.json'));
  const lithiumHere = lithiumVersions.find(fits);
  lithiumHere.dependencies = [{ project_id: SODIUM, version_id: null, file_name: null, dependency_type: 'required' }];
  const versions = { [LITHIUM]: lithiumVersions, [SODIUM]: withFiles(real('modrinth/api-v2-project-dependencies.json').versions) };
  const lithiumHit = projectAsHit(search, lithium, 'jellysquid3');
  routes['/v2/search'] = ({ query }) =>
    /lith/i.test(query.get('query') ?? '') ? json({ ...search, hits: [lithiumHit], total_hits: 1 }) : json(search);
  routes[`/v2/project/${LITHIUM}`] = json(lithium);
  for (const [id, list] of Object.entries(versions)) {
    routes[`/v2/project/${id}/version`] = ({ query }) => json(versionList(list, query));
  }
  const icon = gradientPng(64, [14, 165, 233], [99, 102, 241]);
  for (const hit of [...search.hits, lithiumHit]) if (hit.icon_url) routes[new URL(hit.icon_url).pathname] = { body: icon, type: 'image/png' };
  return { lithium: lithiumHere, sodium: versions[SODIUM].find(fits) };
}

// The real index of a small Fabric pack, moved to the mirror's game version and loader, with
// the game's options among its overrides; packed by 7-Zip with Deflate64.
function deflate64Pack() {
  const index = real('modrinth/mrpack/128mbpack-0.0.1a.modrinth.index.json');
  index.dependencies = { minecraft: GAME_VERSION, 'fabric-loader': FABRIC_LOADER };
  index.files = index.files.map((f) => {
    const { bytes, hashes } = cdnFile(f);
    return { ...f, hashes, fileSize: bytes.length };
  });
  const dir = tempFolder('quarn-journey-pack-');
  mkdirSync(path.join(dir, 'in', 'overrides', 'config'), { recursive: true });
  writeFileSync(path.join(dir, 'in', 'modrinth.index.json'), JSON.stringify(index, null, 2));
  const options = 'lang:es_es\nrenderDistance:8\n'.repeat(400);
  writeFileSync(path.join(dir, 'in', 'overrides', 'options.txt'), options);
  const file = path.join(dir, 'The 128MB Pack.mrpack');
  execFileSync('7zz', ['a', '-tzip', '-mx=9', '-mm=Deflate64', file, '.'], { cwd: path.join(dir, 'in'), stdio: 'ignore' });
  return { file, index, options };
}

// Microsoft's identity services under their own names with their real answers: the sign-in
// pages, the desktop redirect that ends a sign-in, the token endpoint and the chain.
function publishIdentity() {
  const page = { body: Buffer.from('<!doctype html><title>Microsoft account</title><p id="page">Inicia sesión</p>'), type: 'text/html; charset=utf-8' };
  routes['/oauth20_authorize.srf'] = page;
  routes['/ppsecure/finish.srf'] = ({ query }) => ({
    status: 302,
    headers: { location: `https://login.live.com/oauth20_desktop.srf?code=M.E2E-CODE&state=${query.get('state')}` },
  });
  routes['/oauth20_token.srf'] = json(real('microsoft/oauth-token-response.json'));
  routes['/user/authenticate'] = json(real('xbox/user-authenticate-response.json'));
  routes['/xsts/authorize'] = json(real('xbox/xsts-authorize-response.json'));
  routes['/authentication/login_with_xbox'] = json(real('minecraft-services/launcher-login-response.json'));
  const profile = real('minecraft-services/minecraft-profile-response.json');
  routes['/minecraft/profile'] = json(profile);
  return { profile, minecraftToken: real('minecraft-services/launcher-login-response.json').access_token };
}

const IDENTITY_HOSTS = ['login.live.com', 'user.auth.xboxlive.com', 'xsts.auth.xboxlive.com', 'api.minecraftservices.com'];
const CATALOGUE_HOSTS = ['api.modrinth.com', 'cdn.modrinth.com'];
const FABRIC_HOSTS = ['meta.fabricmc.net', 'maven.fabricmc.net'];

let xvfb;
let mirror;
let peer;
let app;
let page;
let home;
let dataHome;
let instanceId;
let packId;
let spawnedAt;
let identity;
let catalogue;
let jars;

const shot = async (step) => {
  await page.evaluate(() => document.fonts.ready);
  await page.mouse.move(700, 858);
  await page.screenshot({ path: path.join(artifactsDir, `journey-${step}.png`) });
};
// Waits for a toast saying `pattern` (shown since the last one taken, even if a later one has
// replaced it); a wait in vain names the toasts shown instead.
const toast = (pattern, timeout = 60000) => toastSays(page, pattern, { timeout });
const dialogClosed = () => page.waitForSelector('[role="dialog"]', { state: 'detached' });
// The view of a tab, once it is the only one in the view area (the one it replaced has gone).
const open = (view) => openTab(page, view);
const ipc = (command, args = {}) =>
  page.evaluate(([c, a]) => window.__QUARN_IPC__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: String(e) })), [command, args]);
const card = () => `[data-instance="${instanceId}"]`;
// A start-up offer of Java (a machine without a suitable one) is not this journey's business.
const declineJavaOffer = async () => {
  if (await page.$('[data-java-state]')) {
    await page.click('text=Recordármelo más tarde');
    await dialogClosed();
  }
};
const chooseAccount = async (name) => {
  await page.click('[aria-label="Selector de cuenta"]');
  await page.click(`[role="menuitemradio"]:has-text("${name}")`);
  await page.waitForSelector('[role="menu"]', { state: 'detached' });
};

// Types into the file chooser the window opens (a window of its own on the X server) and accepts.
async function chooseFile(file, title) {
  const env = { ...process.env, DISPLAY: xvfb.display };
  const window = await until(() => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--name', title], { env, encoding: 'utf8' }).trim().split('\n')[0];
    } catch {
      return null; // not shown yet
    }
  }, { timeoutMs: 30000, what: 'the file chooser' });
  execFileSync('xdotool', ['windowfocus', '--sync', window], { env });
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a'], { env });
  execFileSync('xdotool', ['type', '--delay', '5', file], { env });
  execFileSync('xdotool', ['key', 'Return'], { env });
}

async function launch() {
  spawnedAt = Date.now();
  app = await startApp({
    launcher: testLauncherPath,
    dataHome,
    // the client jar is held while step 3 looks at the installing card, which on a busy machine can outlast
    // the 30 s a body may go without data
    args: ['--stall-seconds', '600', ...mirror.launcherArgs(WEBGL_ENGINE_FLAGS)],
    // a home of its own, so that whatever the launcher writes outside its data folder shows; caches
    // may go elsewhere, and stay in the usual place, where the other specs have already filled the
    // GL shader caches (made afresh under the software renderer, they cost a busy machine minutes)
    env: {
      ...WEBGL_ENV(xvfb.display),
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache'),
    },
  });
  page = app.page;
  await watchToasts(page);
  await page.setViewportSize({ width: 1360, height: 860 });
  await page.waitForSelector(ready, { timeout: 60000 });
  await page.waitForFunction(() => performance.getEntriesByName('quarn-settled').length === 1, null, { timeout: 60000 });
}

describe("a new user's journey in the real window", { skip, timeout: 1200000 }, () => {
  before(async () => {
    jars = buildJars();
    identity = publishIdentity();
    catalogue = publishModrinth();
    publishFabric(jars.library);
    xvfb = await startXvfb();
    peer = await startStatusPeer({ maxPlayers: 10, joining: 1 });
    mirror = await startMirror([...GAME_HOSTS, ...FABRIC_HOSTS, ...CATALOGUE_HOSTS, ...IDENTITY_HOSTS, 'raw.githubusercontent.com'], routes);
    home = path.join(tempFolder('quarn-journey-home-'), 'home');
    dataHome = path.join(home, '.local', 'share');
    mkdirSync(dataHome, { recursive: true });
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

  test('2. a local account, then a Microsoft account signed in through its window; both in the menu', async () => {
    await page.click('[aria-label="Selector de cuenta"]');
    await page.click('[role="menu"] >> text=Añadir cuenta');
    await page.click('text=Cuenta Local');
    await page.fill('#offline-username', 'Quarnauta');
    await page.click('text=Crear perfil local');
    await dialogClosed();
    await toast(/^Cuenta local «Quarnauta» creada\.$/);

    await page.click('[aria-label="Selector de cuenta"]');
    await page.click('[role="menu"] >> text=Añadir cuenta');
    await page.click('button:has-text("Iniciar sesión con Microsoft")');
    const login = await until(() => app.browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith('https://login.live.com/')), {
      timeoutMs: 30000,
      what: 'the sign-in window',
    });
    await login.waitForSelector('#page');
    await shot('2a-signing-in');
    // The user signs in; the service sends the window to its desktop page with the code.
    const state = new URL(login.url()).searchParams.get('state');
    await login.evaluate((s) => {
      window.location.href = `https://login.live.com/ppsecure/finish.srf?state=${s}`;
    }, state).catch(() => {});
    await dialogClosed();
    await toast(/^Cuenta Premium Microsoft conectada y cifrada en el llavero del sistema\.$/);

    // The tokens are in the keyring, not in the accounts file.
    const accountId = identity.profile.id;
    const stored = execFileSync('secret-tool', ['lookup', 'service', IDENTIFIER, 'user', `msa_tokens_${accountId}`], { encoding: 'utf8' });
    assert.ok(stored.includes(identity.minecraftToken), 'the Minecraft token is in the keyring');
    const accountsFile = readFileSync(path.join(dataHome, IDENTIFIER, 'accounts.json'), 'utf8');
    assert.ok(!accountsFile.includes(identity.minecraftToken));

    await page.click('[aria-label="Selector de cuenta"]');
    await page.waitForSelector(`[role="menuitemradio"][aria-checked="true"]:has-text("${identity.profile.name}")`);
    // Until its skin has loaded, an avatar shows the name's first letter, which a busy machine leaves in the row's text.
    await page.waitForFunction(() => {
      const avatars = [...document.querySelectorAll('[role="menuitemradio"] [data-avatar-drawn]')];
      return avatars.length === 2 && avatars.every((a) => a.dataset.avatarDrawn === 'true');
    }, null, { timeout: 60000 });
    assert.deepEqual(await page.$$eval('[role="menuitemradio"]', (rows) => rows.map((r) => r.textContent.replace(/Quitar.*$/, ''))), [
      'QuarnautaModo Local',
      `${identity.profile.name}Oficial Microsoft`,
    ]);
    await shot('2b-accounts');
    await page.keyboard.press('Escape');
    assert.equal(await page.textContent('[data-view="dashboard"] h1'), `Listo para despegar, ${identity.profile.name}`);
  });

  test('3. a new Fabric instance installs from the mirror with its progress on the card', async () => {
    // The game asks for this machine's Java, so the runs below need no download of one.
    const javas = (await ipc('detect_java_installations')).ok?.installations ?? [];
    assert.ok(javas.length > 0, 'a Java on this machine');
    const javaMajor = Math.max(...javas.map((j) => j.majorVersion));
    // The real profile's arguments, so that the game is started as the real one is.
    const args = real(`mojang/${GAME_VERSION}.json`).arguments;
    publishGameVersion(asGameMirror, { id: GAME_VERSION, javaMajor, clientJar: jars.client, mainClass: 'FakeGame', args });
    let release;
    const clientPath = Object.keys(routes).find((p) => p.endsWith('/client.jar'));
    routes[clientPath].gate = new Promise((resolve) => (release = resolve));

    await open('library');
    await page.click('[data-library-empty] >> text=Nueva instancia');
    await page.waitForFunction((v) => document.querySelector('[data-version-selector] span')?.textContent === v, GAME_VERSION, { timeout: 30000 });
    await page.fill('#new-instance-name', `Fabric ${GAME_VERSION}`);
    await page.click('[role="radiogroup"][aria-label="Cargador de mods"] [data-loader="Fabric"]');
    await page.click('button[type="submit"]');
    await dialogClosed();
    await page.waitForSelector('[data-view="library"] [data-instance]');
    instanceId = await page.getAttribute('[data-instance]', 'data-instance');
    await until(() => mirror.requests.some((r) => r.path === clientPath), { timeoutMs: 60000, what: 'the client jar asked for' });
    await page.waitForSelector(`${card()}[data-state="installing"]`);
    await shot('3-installing');
    release();
    await page.waitForSelector(`${card()}[data-state="ready"]`, { timeout: 120000 });
    const [instance] = (await ipc('list_instances')).ok;
    assert.deepEqual([instance.name, instance.loader, instance.installed], [`Fabric ${GAME_VERSION}`, 'Fabric', true]);
    assert.ok(mirror.requests.some((r) => r.host === 'meta.fabricmc.net' && r.path.endsWith(`/${FABRIC_LOADER}/profile/json`)));
    assert.ok(mirror.requests.some((r) => r.host === 'maven.fabricmc.net' && r.path.endsWith(`fabric-loader-${FABRIC_LOADER}.jar`)));
  });

  test('4. the content centre: a mod with its dependency into the instance, and a Deflate64 modpack imported', async () => {
    await open('content');
    await page.waitForSelector('[data-results="hits"]', { timeout: 30000 });
    await page.fill('[aria-label="Buscar"]', 'lithium');
    await page.click('[aria-label="Tipo"] button:text-is("Mod")');
    await page.waitForSelector(`[data-hit="${LITHIUM}"][data-project-type="mod"]`, { timeout: 30000 });
    await page.waitForFunction(() => [...document.querySelectorAll('[data-hit] img')].every((i) => i.complete && i.naturalWidth > 0), null, { timeout: 30000 });
    assert.equal(await page.$eval('select[aria-label="Instalar en"]', (s) => s.selectedOptions[0].textContent), `Fabric ${GAME_VERSION} (Fabric ${GAME_VERSION})`);
    await page.click(`[data-hit="${LITHIUM}"] button`);
    await toast(/^Lithium: Contenido instalado y verificado \(2 archivos nuevos\)\.$/);
    await shot('4a-mod-installed');
    const mods = path.join(dataHome, IDENTIFIER, 'instances', instanceId, 'mods');
    const primary = (v) => (v.files.find((f) => f.primary) ?? v.files[0]).filename;
    assert.deepEqual(readdirSync(mods).sort(), [primary(catalogue.lithium), primary(catalogue.sodium)].sort());

    const pack = deflate64Pack();
    await open('library');
    await page.click('[data-view="library"] header button:has-text("Importar .mrpack")');
    await chooseFile(pack.file, 'Importar modpack');
    await toast(/^Modpack «The 128MB Pack» instalado/, 180000);
    const instances = (await ipc('list_instances')).ok;
    const imported = instances.find((i) => i.name === 'The 128MB Pack');
    assert.ok(imported?.installed, JSON.stringify(instances));
    packId = imported.id;
    assert.equal(imported.loader, 'Fabric');
    const packFolder = path.join(dataHome, IDENTIFIER, 'instances', packId);
    assert.deepEqual(readdirSync(path.join(packFolder, 'mods')).sort(), pack.index.files.map((f) => path.basename(f.path)).sort());
    assert.equal(readFileSync(path.join(packFolder, 'options.txt'), 'utf8'), pack.options);
    await page.waitForSelector(`[data-instance="${packId}"][data-state="ready"]`);
    await shot('4b-modpack-imported');
  });

  test("5. play: the game runs on this machine's Java, the console streams its log without the token, a screenshot lands, play time grows", async () => {
    const folder = path.join(dataHome, IDENTIFIER, 'instances', instanceId);
    await open('library');
    await page.click(`${card()} [aria-label="Ajustes y memoria RAM"]`);
    await page.fill('#instance-settings-jvm', `-Dfake.mode=exit -Dfake.playMs=1500 -Dfake.screenshot=${SHOT_NAME}`);
    await page.click('[role="dialog"] button:has-text("Guardar")');
    await dialogClosed();
    const playedBefore = Number((await page.evaluate(() => localStorage.getItem('quarn.playtime.v2'))) ?? 0);

    await page.click(`${card()} button:has-text("Jugar")`);
    await page.click('[aria-label="Abrir consola de Minecraft"][aria-pressed="false"]');
    await page.waitForSelector('[data-console-log]');
    await page.waitForFunction(() => /stdout goes on/.test(document.querySelector('[data-console-log]')?.textContent ?? ''), null, { timeout: 60000 });
    await until(() => existsSync(path.join(folder, 'screenshots', SHOT_NAME)), { timeoutMs: 60000, what: 'the screenshot in the instance' });
    await shot('5-played');
    await page.waitForSelector(`${card()}[data-state="ready"]`, { timeout: 60000 });
    const log = await page.textContent('[data-console-log]');
    assert.match(log, /\[main\/INFO\]: cwd .*instances/);
    assert.match(log, /session \[TOKEN REDACTADO\]/);
    assert.ok(!log.includes(identity.minecraftToken), 'the token reached the console');
    await until(async () => Number(await page.evaluate(() => localStorage.getItem('quarn.playtime.v2'))) > playedBefore, { what: 'the play time' });
  });

  test('6. a run that runs out of memory: the crash toast and the console explain it', async () => {
    await page.click('[aria-label="Abrir consola de Minecraft"][aria-pressed="true"]');
    await page.waitForSelector('[data-console-log]', { state: 'detached' });
    await page.click(`${card()} [aria-label="Ajustes y memoria RAM"]`);
    await page.fill('#instance-settings-jvm', '-Dfake.mode=oom');
    await page.click('[role="dialog"] button:has-text("Guardar")');
    await dialogClosed();
    await page.click(`${card()} button:has-text("Jugar")`);
    await toast(/^Crash detectado: /);
    await page.waitForSelector('[data-crash-card]', { timeout: 60000 });
    assert.match(await page.textContent('[data-crash-card]'), /memoria/i);
    await shot('6-crash');
  });

  test('7. the screenshot in its gallery and viewer, a server online, a skin on the 3D model', async () => {
    await page.keyboard.press('Escape');
    await open('screenshots');
    const key = `${instanceId}::${SHOT_NAME}`;
    await page.waitForSelector(`[data-shot="${key}"]`, { timeout: 30000 });
    await page.click(`[data-shot="${key}"] button[aria-label^="Ver "]`);
    await page.waitForSelector('[data-viewer-picture="full"]', { timeout: 30000 });
    assert.deepEqual(await page.$eval('[data-viewer-picture]', (img) => [img.naturalWidth, img.naturalHeight]), [320, 180]);
    await shot('7a-screenshot-viewer');
    await page.keyboard.press('Escape');

    await open('servers');
    await page.fill('input[placeholder="Mi servidor Survival"]', 'Servidor del barrio');
    await page.fill('input[placeholder="play.ejemplo.net o localhost:25565"]', `127.0.0.1:${peer.port}`);
    await page.click('button:has-text("Guardar")');
    await page.waitForSelector('[data-state="online"]', { timeout: 60000 });
    assert.match(await page.textContent('[data-state="online"] [data-status]'), /^1\/10 jugadores \(\d+ ms\)$/);
    await shot('7b-server-online');

    // The skin goes to the local profile.
    await chooseAccount('Quarnauta');
    await open('skins');
    await page.waitForSelector('[data-viewer="ready"]', { timeout: 60000 });
    await page.click('[role="tab"]:has-text("Predefinidos")');
    await page.click('[data-skin-tile="default-alex"]');
    await page.click('button:has-text("Aplicar skin al perfil local")');
    await toast(/^Skin guardada para este perfil local\./);
    const local = (await ipc('list_accounts')).ok.accounts.find((a) => a.username === 'Quarnauta');
    assert.equal((await ipc('get_account_local_skin', { accountId: local.id })).ok.skin.name, 'Alex');
    await page.waitForFunction(() => document.querySelector('[data-viewer]')?.getAttribute('data-viewer-skin')?.length > 0);
    await shot('7c-skin-studio');
  });

  test("8. the copies reach the system clipboard: a picture as a PNG of the same pixels, a server's address, the console's log", async () => {
    const env = { ...process.env, DISPLAY: xvfb.display };
    const clipboard = (target) => execFileSync('xclip', ['-selection', 'clipboard', '-t', target, '-o'], { env, timeout: 10000 });
    await open('screenshots');
    await page.click(`[data-shot="${instanceId}::${SHOT_NAME}"] button[aria-label^="Ver "]`);
    await page.waitForSelector('[data-viewer-picture="full"]', { timeout: 30000 });
    await page.click('[data-viewer-layer] button:has-text("Copiar imagen")');
    await toast(/^Captura copiada al portapapeles\.$/);
    assert.match(clipboard('TARGETS').toString(), /^image\/png$/m);
    const copied = clipboard('image/png');
    const original = readFileSync(path.join(dataHome, IDENTIFIER, 'instances', instanceId, 'screenshots', SHOT_NAME));
    const [copy, file] = await page.evaluate(
      (pngs) =>
        Promise.all(
          pngs.map(async (b64) => {
            const img = new Image();
            img.src = `data:image/png;base64,${b64}`;
            await img.decode();
            const canvas = document.createElement('canvas');
            [canvas.width, canvas.height] = [img.width, img.height];
            const ctx = canvas.getContext('2d');
            ctx.drawImage(img, 0, 0);
            return { size: [img.width, img.height], pixels: Array.from(ctx.getImageData(0, 0, img.width, img.height).data) };
          }),
        ),
      [copied.toString('base64'), original.toString('base64')],
    );
    assert.deepEqual(copy.size, [320, 180]);
    assert.deepEqual(copy.size, file.size);
    assert.ok(copy.pixels.every((v, i) => v === file.pixels[i]), "the clipboard's picture has the file's pixels");
    await page.keyboard.press('Escape');

    await open('servers');
    await page.click('[data-state="online"] [aria-label="Copiar dirección"]');
    await toast(new RegExp(`^Dirección copiada: 127\\.0\\.0\\.1:${peer.port}$`));
    assert.equal(clipboard('UTF8_STRING').toString(), `127.0.0.1:${peer.port}`);

    await page.click('[aria-label="Abrir consola de Minecraft"][aria-pressed="false"]');
    await page.click('[aria-label="Copiar logs"]');
    await toast(/^Logs copiados al portapapeles \(tokens redactados\)\.$/);
    const log = clipboard('UTF8_STRING').toString();
    assert.match(log, /stdout goes on/);
    assert.ok(!log.includes(identity.minecraftToken), 'the token reached the clipboard');
    await page.click('[aria-label="Abrir consola de Minecraft"][aria-pressed="true"]');
  });

  test('9. the light theme and the modern dock, chosen in the settings, survive a restart with the accounts and the instances', async () => {
    await page.click('nav [aria-label="Ajustes"]');
    await page.waitForSelector('[data-settings-form]');
    await page.click('[data-section="appearance"]');
    await page.waitForSelector('[data-section-content="appearance"]');
    await page.click('[role="radiogroup"][aria-label="Tema"] [role="radio"]:has-text("Claro")');
    await page.click('[role="radiogroup"][aria-label="Diseño"] [role="radio"]:has-text("Moderno")');
    await page.click('[aria-label="Color #EF4444"]');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light', 'previewed at once');
    await page.click('[data-settings-form] footer button:has-text("Guardar cambios")');
    await page.waitForSelector('[data-settings-form]', { state: 'detached' });
    await toast(/^Ajustes guardados\.$/);
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    const accountsBefore = (await ipc('list_accounts')).ok;
    // The user closes the window, which ends the program, and starts it again.
    await page.click('button[aria-label="Cerrar"][title="Cerrar"]').catch(() => {}); // the page may go before the click answers
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    await app.stop();
    app = null;

    await launch();
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--quarn-accent')), '#EF4444');
    assert.equal(await page.getAttribute('#quarn-app', 'data-layout'), 'modern');
    assert.ok(await page.$('nav[aria-label="Dock de navegación"]'));
    assert.equal(await page.textContent('[data-view="dashboard"] h1'), 'Listo para despegar, Quarnauta');
    assert.deepEqual((await ipc('list_accounts')).ok, accountsBefore);
    const instances = (await ipc('list_instances')).ok;
    assert.deepEqual(instances.map((i) => [i.id, i.installed]).sort(), [[instanceId, true], [packId, true]].sort());
    assert.ok(readdirSync(path.join(dataHome, IDENTIFIER, 'instances', instanceId, 'screenshots')).includes(SHOT_NAME));
    await shot('9-restarted');
  });

  test('10. the window closes, and nothing was written outside the data folder but caches', async () => {
    await page.click('button[aria-label="Cerrar"][title="Cerrar"]').catch(() => {}); // the page may go before the click answers
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    await app.stop();
    app = null;
    // the file chooser's last folder, the web engine's profile and everything else the window keeps
    assert.deepEqual(madeUnder(home, ['./.cache', `./.local/share/${IDENTIFIER}`]), ['./.local', './.local/share']);
  });
});
