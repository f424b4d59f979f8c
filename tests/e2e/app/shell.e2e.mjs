// The real launcher, offscreen: embedded page, IPC round trip, permissions, navigation
// guard, persistent local storage, clean exit when the window closes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statfsSync, writeFileSync } from 'node:fs';
import { once } from 'node:events';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { artifactsDir, launcherPath, madeUnder, sourceDir, startApp, tempDataHome, tempFolder, until } from '../lib/app.mjs';
import { startXvfb } from '../lib/xvfb.mjs';

test('the embedded page answers over the bridge and keeps to its origin', async () => {
  const app = await startApp();
  try {
    const { page } = app;
    await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 20000 });
    assert.equal(await page.textContent('#app-version'), 'v0.2.0');
    assert.equal(page.url(), 'quarn://app/index.html');

    const ipc = (cmd, args) =>
      page.evaluate(([c, a]) => window.__QUARN_IPC__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: e })), [cmd, args]);
    assert.deepEqual(await ipc('get_app_version', {}), { ok: '0.2.0' });
    const mem = await ipc('get_system_memory_gb', {});
    assert.ok(mem.ok >= 2 && mem.ok <= 128);
    assert.deepEqual(await ipc('nope', {}), { err: 'Command nope not found' });
    assert.deepEqual(await ipc('plugin:window|set_title', {}), { err: 'Command plugin:window|set_title not allowed by ACL' });
    assert.deepEqual(await ipc('plugin:window|is_maximized', {}), { ok: false });
    assert.deepEqual(await ipc('plugin:opener|open_url', { url: 'file:///etc/passwd' }), {
      err: 'No se permite abrir esta dirección: file:///etc/passwd',
    });

    // The policy travels with the page: inline scripts do not run.
    const csp = await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content);
    assert.match(csp, /^default-src 'self'; script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+; style-src/);
    // An inline script runs at once when inserted; a refused one is reported as a violation.
    const inline = await page.evaluate(
      () =>
        new Promise((resolve) => {
          window.__inline = false;
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), { once: true });
          const s = document.createElement('script');
          s.textContent = 'window.__inline = true';
          document.head.appendChild(s);
          if (window.__inline) resolve('ran');
        }),
    );
    assert.match(inline, /^script-src/);

    // Another origin is never loaded into the main view.
    let hits = 0;
    const server = http.createServer((req, res) => {
      hits++;
      res.end('<p>other origin</p>');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const other = `http://127.0.0.1:${server.address().port}/`;
    // The frame reports when the attempt is over, whether it loaded something or not.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Page.enable');
    const attemptOver = new Promise((resolve) => cdp.once('Page.frameStoppedLoading', resolve));
    await page.evaluate((u) => { window.location.href = u; }, other).catch(() => {});
    await attemptOver;
    await cdp.detach();
    assert.equal(page.url(), 'quarn://app/index.html');
    assert.equal(hits, 0);
    server.close();

    const size = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(size, [1360, 860]);
    await page.screenshot({ path: path.join(artifactsDir, 'shell-main-window.png') });
  } finally {
    await app.stop();
  }
});

test('the opener hands web and mail addresses, and a folder by its own bytes, to the system handler', async () => {
  // A stand-in system handler on PATH records what it was asked to open.
  const bin = mkdtempSync(path.join(os.tmpdir(), 'quarn-opener-'));
  const log = path.join(bin, 'opened.txt');
  const handler = path.join(bin, 'xdg-open');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(handler, 0o755);
  // The offscreen platform has no system handler at all, so this test runs on its own X server.
  const xvfb = await startXvfb();
  const env = { PATH: `${bin}:${process.env.PATH}`, QT_QPA_PLATFORM: 'xcb', DISPLAY: xvfb.display, XDG_CURRENT_DESKTOP: '' };
  // The data folder lies under a folder whose name holds a space and a character beyond ASCII.
  const dataHome = path.join(tempDataHome(), 'datos ñ');
  let app;
  try {
    app = await startApp({ env, dataHome });
    const { page } = app;
    await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 20000 });
    const ipc = (cmd, args) =>
      page.evaluate(([c, a]) => window.__QUARN_IPC__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: e })), [cmd, args]);
    for (const url of ['https://modrinth.com/', 'mailto:soporte@example.org']) {
      assert.deepEqual(await ipc('plugin:opener|open_url', { url }), { ok: null }, url);
    }
    const created = await ipc('create_instance', { payload: { name: 'Carpeta', version: '1.20.1', loader: 'Vanilla' } });
    assert.ok(created.ok, JSON.stringify(created));
    assert.deepEqual(await ipc('open_instance_folder', { id: created.ok.id }), { ok: null });
    // The handler gets the folder's own bytes, percent-encoded.
    const folder = Buffer.from(`${dataHome}/zad.ezozeveradevo.rar/instances/${created.ok.id}`);
    const encoded = [...folder]
      .map((b) => (/[A-Za-z0-9\-._~/]/.test(String.fromCharCode(b)) && b < 0x80 ? String.fromCharCode(b) : `%${b.toString(16).toUpperCase().padStart(2, '0')}`))
      .join('');
    assert.ok(existsSync(folder), 'the instance folder lies under the folder whose name holds ñ');
    const opened = await until(
      () => existsSync(log) && readFileSync(log, 'utf8').split('\n').length >= 4 && readFileSync(log, 'utf8'),
      { what: 'the two addresses and the folder in the handler log' },
    );
    assert.deepEqual(opened.trim().split('\n').sort(), [`file://${encoded}`, 'https://modrinth.com/', 'mailto:soporte@example.org'].sort());
  } finally {
    await app?.stop();
    await xvfb.stop();
    rmSync(bin, { recursive: true, force: true });
  }
});

// Closes the launcher's window as its title bar does; answers the process's exit code. The close
// takes a second or two: one still running a minute later fails the test (a hang backstop).
async function closeWindow(app) {
  await app.page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|close', {})).catch(() => {});
  await until(() => app.proc.exitCode !== null || app.proc.signalCode !== null, {
    timeoutMs: 60000,
    what: 'the launcher to end after its window closed',
  });
  const { code } = await app.exited;
  await app.browser.close().catch(() => {});
  return code;
}

// The launcher writes nothing outside its data folder but caches: its home here is a fresh one, so
// that whatever it writes elsewhere shows. Existing users keep the page's storage in webview/.
test('local storage survives a restart in the data folder, nothing is written beside it, and closing the window ends the process with 0', async () => {
  const home = path.join(tempFolder('quarn-home-'), 'home');
  const dataHome = path.join(home, '.local', 'share');
  mkdirSync(dataHome, { recursive: true });
  const env = { HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache') };
  let app = await startApp({ dataHome, env });
  await app.page.waitForSelector('#app-version[data-ready="true"]', { timeout: 20000 });
  await app.page.evaluate(() => localStorage.setItem('quarn.e2e', 'persisted'));
  assert.equal(await closeWindow(app), 0);

  app = await startApp({ dataHome, env });
  try {
    await app.page.waitForSelector('#app-version[data-ready="true"]', { timeout: 20000 });
    assert.equal(await app.page.evaluate(() => localStorage.getItem('quarn.e2e')), 'persisted');
  } catch (e) {
    await app.stop();
    throw e;
  }
  assert.equal(await closeWindow(app), 0);
  const data = path.join(dataHome, 'zad.ezozeveradevo.rar');
  assert.ok(existsSync(path.join(data, 'webview', 'Local Storage')), 'the page\'s storage is in webview/');
  // caches aside
  assert.deepEqual(madeUnder(home, ['./.cache', './.local/share/zad.ezozeveradevo.rar']), ['./.local', './.local/share']);
});

// An XDG_DATA_HOME that is not absolute is ignored, as the XDG rules say: the data folder is the
// home folder's .local/share one, and the web engine, which would take the value as a folder under
// the working folder, keeps to it too.
test('a relative XDG_DATA_HOME is ignored by the window as by the back end: nothing is written in the working folder', async () => {
  const root = tempFolder('quarn-relative-');
  const home = path.join(root, 'home');
  const cwd = path.join(root, 'cwd');
  mkdirSync(home);
  mkdirSync(cwd);
  const env = { HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache') };
  const app = await startApp({ dataHome: 'datos', env, cwd });
  try {
    await app.page.waitForSelector('#app-version[data-ready="true"]', { timeout: 20000 });
  } catch (e) {
    await app.stop();
    throw e;
  }
  assert.equal(await closeWindow(app), 0);
  assert.deepEqual(madeUnder(cwd), []);
  assert.ok(existsSync(path.join(home, '.local', 'share', 'zad.ezozeveradevo.rar', 'webview')));
});

// An X display number nobody serves on this machine: no socket of its server in the X folder.
const deadDisplay = `:${[...Array(100).keys()].map((i) => 600 + i).find((n) => !existsSync(`/tmp/.X11-unix/X${n}`))}`;

// Start-up failures end with status 1 and one Spanish line, not a crash: without any display,
// with a malformed one, or with one where nothing answers (and no other platform chosen), the launcher says so
// before Qt starts; with a platform Qt cannot open, Qt gives up while the application is built.
const failedStarts = [
  {
    what: 'no display and no platform chosen',
    env: {},
    message: /^Error al iniciar Quarn Launcher: .*DISPLAY.*WAYLAND_DISPLAY.*xvfb-run/m,
    // said before Qt starts, so none of Qt's own platform messages
    absent: /qt\.qpa|Reinstalling/,
  },
  {
    what: 'a display where no X server answers',
    env: { DISPLAY: deadDisplay },
    message: new RegExp(`^Error al iniciar Quarn Launcher: no se puede conectar con la pantalla «${deadDisplay}» \\(DISPLAY\\).*xvfb-run`, 'm'),
    absent: /qt\.qpa|Reinstalling/,
  },
  ...['bogus', ':0x'].map((name) => ({
    what: `a malformed display name ${name}`,
    env: { DISPLAY: name },
    message: new RegExp(`^Error al iniciar Quarn Launcher: el nombre de pantalla «${name}» \\(DISPLAY\\) no es válido`, 'm'),
    absent: /qt\.qpa|Reinstalling/,
  })),
  {
    what: 'a Wayland display whose socket is missing',
    env: { WAYLAND_DISPLAY: 'quarn-missing-wayland-0', XDG_RUNTIME_DIR: os.tmpdir() },
    message: /^Error al iniciar Quarn Launcher: no se puede conectar con la pantalla Wayland «quarn-missing-wayland-0» \(WAYLAND_DISPLAY\)/m,
    absent: /qt\.qpa|Reinstalling/,
  },
  { what: 'a platform that cannot open', env: { QT_QPA_PLATFORM: 'xcb' }, message: /^Error al iniciar Quarn Launcher: \S/m },
];

// How a launcher refused at once ended: { code, signal }. One that starts instead is killed after
// this backstop, and its signal says so.
async function endOfRefused(proc) {
  const backstop = setTimeout(() => proc.kill('SIGKILL'), 30000);
  const [code, signal] = await once(proc, 'exit');
  clearTimeout(backstop);
  return { code, signal };
}

for (const { what, env: extra, message, absent } of failedStarts) {
  test(`a shell that cannot start (${what}) reports the failed start and ends with status 1`, async () => {
    const env = { ...process.env, XDG_DATA_HOME: tempDataHome() };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    delete env.QT_QPA_PLATFORM;
    Object.assign(env, extra);
    const proc = spawn(launcherPath, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', (d) => (stderr += d));
    const { code, signal } = await endOfRefused(proc);
    assert.equal(signal, null);
    assert.equal(code, 1);
    assert.match(stderr, message);
    if (absent) assert.doesNotMatch(stderr, absent);
  });
}

// A data folder whose path is not UTF-8 (under an older home folder's Latin-1 name) would reach the
// web engine and Java as another folder, with U+FFFD in place of the byte: the launcher says so and
// ends before it writes anything, there, beside it or in the home folder.
test('a data folder whose path is not UTF-8 is refused before anything is written, with status 1', async () => {
  const root = tempFolder('quarn-latin1-');
  const home = path.join(root, 'home');
  mkdirSync(home);
  const env = {
    ...process.env,
    QT_QPA_PLATFORM: 'offscreen',
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    QUARN_ROOT: root,
    QUARN_LAUNCHER: launcherPath,
  };
  // An environment set from here holds only text: the shell names the folder with the byte 0xF1.
  const start = 'export XDG_DATA_HOME="$(printf "%s/datos-\\361" "$QUARN_ROOT")"; mkdir "$XDG_DATA_HOME"; exec "$QUARN_LAUNCHER"';
  const proc = spawn('sh', ['-c', start], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  const { code, signal } = await endOfRefused(proc);
  assert.equal(signal, null, stderr);
  assert.equal(code, 1, stderr);
  assert.equal(
    stderr,
    `Error al iniciar Quarn Launcher: la ruta de la carpeta de datos «${root}/datos-\uFFFD/zad.ezozeveradevo.rar» no es ` +
      'texto UTF-8 válido, y ni la ventana ni Java podrían usarla tal cual. Elige otra carpeta con XDG_DATA_HOME ' +
      '(por ejemplo: XDG_DATA_HOME="$HOME/datos" scripts/run).\n',
  );
  // Only what the test made: the empty home folder and the empty folder named with the byte.
  assert.deepEqual(madeUnder(root), ['./datos-\xf1', './home']);
});

// Runs the launcher (offscreen unless `env` says otherwise) through `sh -c script`, with
// QUARN_LAUNCHER naming it; answers how it ended and what it said.
async function refusedStart(script, env) {
  const proc = spawn('sh', ['-c', script], {
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', QUARN_LAUNCHER: launcherPath, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  return { ...(await endOfRefused(proc)), stderr };
}

// Why no test can have a mount namespace of its own here, told by a harmless one first: unshare
// missing, refused (not root), or unable to keep its mounts to itself (in a chroot, whose "/" is
// no mount, it cannot make "/" private). Null where one can be made.
function noMountNamespace() {
  const probe = spawnSync('unshare', ['-m', 'true'], { encoding: 'utf8' });
  if (probe.error?.code === 'ENOENT') return 'unshare is not installed';
  if (probe.error) return `unshare could not be started: ${probe.error.message}`;
  if (probe.status !== 0) return `unshare -m cannot make a mount namespace here: ${probe.stderr.trim() || `status ${probe.status}`}`;
  return null;
}

function isSysfs(folder) {
  try {
    return statfsSync(folder).type === 0x62656572;
  } catch {
    return false;
  }
}

// A data folder that cannot be written would lose the page's settings, servers, friends and play
// time at every restart, without a word: the launcher says so and ends before it writes anything.
const chooseAnother = ' Elige otra carpeta con XDG_DATA_HOME (por ejemplo: XDG_DATA_HOME="$HOME/datos" scripts/run).\n';
for (const { what, script, said, made, needsMountNamespace, needsSysfs } of [
  {
    what: 'XDG_DATA_HOME naming a file',
    script: 'printf x > "$QUARN_ROOT/datos" && XDG_DATA_HOME="$QUARN_ROOT/datos" exec "$QUARN_LAUNCHER"',
    said: (root) =>
      `Error al iniciar Quarn Launcher: no se puede usar la carpeta de datos «${root}/datos/zad.ezozeveradevo.rar»: ` +
      `«${root}/datos» es un archivo, no una carpeta.${chooseAnother}`,
    made: ['./datos'],
  },
  {
    what: 'XDG_DATA_HOME a link that leads nowhere, as to a disk not mounted',
    script:
      'ln -s "$QUARN_ROOT/unmounted/datos" "$QUARN_ROOT/datos" && XDG_DATA_HOME="$QUARN_ROOT/datos" exec "$QUARN_LAUNCHER"',
    said: (root) =>
      `Error al iniciar Quarn Launcher: no se puede usar la carpeta de datos «${root}/datos/zad.ezozeveradevo.rar»: ` +
      `«${root}/datos» es un enlace que no lleva a ninguna parte (puede que su disco no esté montado).${chooseAnother}`,
    made: ['./datos'],
  },
  {
    what: 'a folder of the kernel, which takes no file although root may write there',
    needsSysfs: true,
    script: 'XDG_DATA_HOME=/sys/kernel exec "$QUARN_LAUNCHER"',
    said: () =>
      'Error al iniciar Quarn Launcher: no se puede escribir en la carpeta de datos «/sys/kernel/zad.ezozeveradevo.rar» ' +
      `(«/sys/kernel»: es una carpeta del núcleo (sysfs), que no admite archivos nuevos).${chooseAnother}`,
    made: [],
  },
  {
    what: 'a folder of the kernel that anyone may write to, as access() sees it (mqueue)',
    needsMountNamespace: true,
    script:
      'mkdir "$QUARN_ROOT/mq" && exec unshare -m sh -c \'mount -t mqueue none "$QUARN_ROOT/mq" || exit 77; ' +
      'XDG_DATA_HOME="$QUARN_ROOT/mq" exec "$QUARN_LAUNCHER"\'',
    said: (root) =>
      `Error al iniciar Quarn Launcher: no se puede escribir en la carpeta de datos «${root}/mq/zad.ezozeveradevo.rar» ` +
      `(«${root}/mq»: es una carpeta del núcleo (mqueue), que no admite archivos nuevos).${chooseAnother}`,
    made: ['./mq'],
  },
  {
    what: 'a read-only mount',
    // a mount of its own, seen only by the launcher (status 77: no tmpfs can be mounted here)
    needsMountNamespace: true,
    script:
      'mkdir "$QUARN_ROOT/ro" && exec unshare -m sh -c \'mount -t tmpfs -o ro,size=1m tmpfs "$QUARN_ROOT/ro" || exit 77; ' +
      'XDG_DATA_HOME="$QUARN_ROOT/ro" exec "$QUARN_LAUNCHER"\'',
    said: (root) =>
      `Error al iniciar Quarn Launcher: no se puede escribir en la carpeta de datos «${root}/ro/zad.ezozeveradevo.rar» ` +
      `(«${root}/ro»: el disco es de solo lectura).${chooseAnother}`,
    made: ['./ro'],
  },
]) {
  test(`a data folder that cannot be written (${what}) is refused before anything is written, with status 1`, async (t) => {
    const refusal = needsMountNamespace && noMountNamespace();
    if (refusal) return t.skip(refusal);
    if (needsSysfs && !isSysfs('/sys/kernel')) return t.skip('no sysfs at /sys');
    const root = tempFolder('quarn-unwritable-');
    const { code, signal, stderr } = await refusedStart(script, { QUARN_ROOT: root });
    if (code === 77) return t.skip('the file system cannot be mounted here, even in a mount namespace of its own');
    assert.equal(signal, null, stderr);
    assert.equal(code, 1, stderr);
    assert.equal(stderr, said(root));
    assert.deepEqual(madeUnder(root), made);
  });
}

// An X server with no other client starts afresh whenever its last client leaves, dropping the
// connections that come in meanwhile: the launcher's own look at the display must not leave it so
// before Qt has connected, and a launcher started as another one's window closes still starts.
test('the launcher starts on an X server with no other client, at once and again as its window closes', async () => {
  for (let round = 0; round < 3; round++) {
    const xvfb = await startXvfb({ afresh: true });
    try {
      for (let start = 0; start < 2; start++) {
        const app = await startApp({ env: { DISPLAY: xvfb.display, QT_QPA_PLATFORM: 'xcb' } });
        await app.page.waitForSelector('#app-version[data-ready="true"]', { timeout: 60000 });
        assert.equal(await closeWindow(app), 0);
      }
    } finally {
      await xvfb.stop();
    }
  }
});

// One cookie for any display, as the X server's -auth file and as a client's XAUTHORITY.
function writeAuthority(file, cookie) {
  const field = (bytes) => Buffer.concat([Buffer.from([bytes.length >> 8, bytes.length & 0xff]), bytes]);
  const parts = [Buffer.from([0xff, 0xff]), field(Buffer.alloc(0)), field(Buffer.alloc(0))];
  writeFileSync(file, Buffer.concat([...parts, field(Buffer.from('MIT-MAGIC-COOKIE-1')), field(Buffer.from(cookie, 'hex'))]));
}

test('an X server that turns the launcher away is said so in Spanish, with what to check, and status 1', async () => {
  const folder = tempFolder('quarn-xauth-');
  writeAuthority(path.join(folder, 'server'), '00112233445566778899aabbccddeeff');
  const xvfb = await startXvfb({ args: ['-auth', path.join(folder, 'server')] });
  try {
    const none = path.join(folder, 'none');
    const { code, signal, stderr } = await refusedStart('exec "$QUARN_LAUNCHER"', {
      DISPLAY: xvfb.display,
      XAUTHORITY: none,
      QT_QPA_PLATFORM: '',
      WAYLAND_DISPLAY: '',
      XDG_DATA_HOME: tempDataHome(),
    });
    assert.equal(signal, null, stderr);
    assert.equal(code, 1, stderr);
    assert.equal(
      stderr,
      `Error al iniciar Quarn Launcher: el servidor X de la pantalla «${xvfb.display}» (DISPLAY) rechazó la conexión: ` +
        '«Authorization required, but no authorization protocol specified». Comprueba que XAUTHORITY nombra el archivo ' +
        `de autorización de esa pantalla (se leyó «${none}») o que su servidor admite a este usuario (xhost).\n`,
    );
  } finally {
    await xvfb.stop();
  }
});

// scripts/run says it before it builds anything: a first build takes minutes.
test('scripts/run says that no X server answers where DISPLAY points before it builds anything', async () => {
  const env = { ...process.env, DISPLAY: deadDisplay };
  delete env.WAYLAND_DISPLAY;
  delete env.QT_QPA_PLATFORM;
  const proc = spawn(path.join(sourceDir, 'scripts', 'run'), [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  proc.stdout.on('data', (d) => (stdout += d));
  proc.stderr.on('data', (d) => (stderr += d));
  const code = await new Promise((resolve) => proc.on('exit', resolve));
  assert.equal(code, 1);
  assert.match(stderr, new RegExp(`^Error al iniciar Quarn Launcher: no se puede conectar con la pantalla «${deadDisplay}»`, 'm'));
  assert.equal(stdout, '', 'nothing was built');
});
