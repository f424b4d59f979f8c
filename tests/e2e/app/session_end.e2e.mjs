// The end of a session ends the real launcher as its window's own close does: what the page stored
// a moment before SIGTERM (logout, shutdown), SIGHUP (its terminal gone) or SIGINT (Ctrl+C), or
// before its X server ended, is there at the next start. The web engine keeps such values in memory
// for half a minute or more and writes them out when it shuts down. A session's end often sends
// more than one signal; they end the launcher as one does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launcherPath, startApp, tempDataHome, tempFolder, testLauncherPath, until } from '../lib/app.mjs';
import { openTab } from '../lib/view_area.mjs';
import { WEBGL_ENGINE_FLAGS, WEBGL_ENV, startXvfb } from '../lib/xvfb.mjs';

const ready = (app) => app.page.waitForSelector('#app-version[data-ready="true"]', { timeout: 60000 });
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const KEY = 'quarn.e2e.session';
const GIVEN_UP = /^Quarn Launcher no terminó de cerrarse en 10 segundos: se cierra sin esperar más, y los cambios del último minuto en los ajustes de la página pueden perderse\.$/m;

// How the launcher ended, once it has. Its close takes well under a second, its backstop 10 s: one
// still running two minutes after `what` fails here, naming it (a hang backstop).
async function ended(exited, what) {
  let timer;
  const backstop = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`the launcher was still running two minutes after ${what}`)), 120000);
  });
  try {
    return await Promise.race([exited, backstop]);
  } finally {
    clearTimeout(timer);
  }
}

// Stores a value as the page's own code does, then lets two seconds pass, as a user who adds a
// server or ends a game and logs out at once.
async function storeJustBefore(app, value) {
  await app.page.evaluate(([k, v]) => localStorage.setItem(k, v), [KEY, value]);
  await pause(2000);
}

// What a new launcher on the same data folder reads under the key and under `keys`; its window then
// closes with 0.
async function readAfterRestartAll(dataHome, keys) {
  const app = await startApp({ dataHome });
  try {
    await ready(app);
    const read = await app.page.evaluate(([k, ks]) => ({ value: localStorage.getItem(k), values: ks.map((x) => localStorage.getItem(x)) }), [KEY, keys]);
    await app.page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|close', {})).catch(() => {});
    const { code } = await ended(app.exited, 'its window closed');
    assert.equal(code, 0, app.output());
    return read;
  } finally {
    await app.stop();
  }
}

// What a new launcher on the same data folder reads under the key.
async function readAfterRestart(dataHome) {
  return (await readAfterRestartAll(dataHome, [])).value;
}

// The processes under `pid` (the web engine's), by their parent in /proc.
function descendants(pid) {
  const parentOf = new Map();
  for (const name of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parentOf.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const found = [];
  for (let level = [pid]; level.length; ) {
    level = [...parentOf].filter(([, parent]) => level.includes(parent)).map(([child]) => child);
    found.push(...level);
  }
  return found;
}

// Whether any thread of `pid` still has `signo` pending (not yet handed to a handler).
function pending(pid, signo) {
  const bit = 1n << BigInt(signo - 1);
  const masks = [`/proc/${pid}/status`, `/proc/${pid}/task/${pid}/status`].flatMap((file) =>
    [...readFileSync(file, 'utf8').matchAll(/^(?:ShdPnd|SigPnd):\s*([0-9a-f]+)$/gm)].map((m) => BigInt(`0x${m[1]}`)),
  );
  return masks.some((mask) => (mask & bit) !== 0n);
}

// The syscall numbers of clock_nanosleep, where the main thread waits in a window command's pause.
const SLEEP_SYSCALL = { x64: '230', arm64: '115' }[os.arch()];

// Resolves once the main thread of `proc` has waited in a window command's pause for `ms`, not in a
// short sleep of its own.
async function mainThreadPaused(proc, output, ms) {
  let since = null;
  await until(
    () => {
      if (proc.exitCode !== null) throw new Error(`the launcher ended: ${output()}`);
      const sleeping = readFileSync(`/proc/${proc.pid}/syscall`, 'utf8').split(' ')[0] === SLEEP_SYSCALL;
      since = sleeping ? (since ?? Date.now()) : null;
      return since !== null && Date.now() - since >= ms;
    },
    { timeoutMs: 60000, what: 'the main thread waiting in a window command' },
  );
}

// Each case: the signals sent, in order, `gapMs` apart (none: at once); `tree`, to the web engine's
// processes too, as systemd ends a login session's every process; `paused`, while the main thread
// waits in a window command of the test launcher for that long, as on a busy machine, each signal
// sent once the one before has been handed to the launcher. The first signal it gets ends it, every
// time.
const CASES = [
  { what: 'SIGTERM (logout, shutdown)', signals: ['SIGTERM'] },
  { what: 'SIGHUP (its terminal gone)', signals: ['SIGHUP'] },
  { what: 'SIGINT (Ctrl+C)', signals: ['SIGINT'] },
  { what: 'SIGTERM and SIGHUP at once to its whole process tree (a login session stopped)', signals: ['SIGTERM', 'SIGHUP'], tree: true },
  { what: 'two SIGTERMs 5 ms apart', signals: ['SIGTERM', 'SIGTERM'], gapMs: 5 },
  { what: 'SIGTERM, then SIGHUP and SIGINT while its close waits on a busy main thread', signals: ['SIGTERM', 'SIGHUP', 'SIGINT'], paused: 2000 },
];

for (const { what, signals, gapMs, tree, paused } of CASES) {
  test(`${what} ends the launcher as one signal does: a value stored two seconds before is there after a restart`, async (t) => {
    if (paused && !SLEEP_SYSCALL) return t.skip(`no syscall number known for ${os.arch()}`);
    const dataHome = tempDataHome();
    const args = paused ? ['--window-command-pause-ms', String(paused)] : [];
    const app = await startApp({ dataHome, launcher: paused ? testLauncherPath : launcherPath, args });
    const value = `guardado antes de ${signals.join(' + ')}`;
    try {
      await ready(app);
      await storeJustBefore(app, value);
      if (paused) {
        // the answer comes once the main thread is free again, after the close has begun; the pause
        // is short beside the close's 10 s backstop, which it counts against
        app.page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|is_maximized', {})).catch(() => {});
        await mainThreadPaused(app.proc, app.output, 300);
      }
      const targets = tree ? [app.proc.pid, ...descendants(app.proc.pid)] : [app.proc.pid];
      for (const [i, signal] of signals.entries()) {
        if (i > 0 && paused) {
          const before = os.constants.signals[signals[i - 1]];
          await until(() => !pending(app.proc.pid, before), { what: `${signals[i - 1]} handed to the launcher` });
        } else if (i > 0 && gapMs) {
          await pause(gapMs);
        }
        for (const pid of targets) {
          try {
            process.kill(pid, signal);
          } catch {
            // a web engine process that ended already
          }
        }
      }
      // ended by the first signal it got, as a program that does not catch it, once its close is
      // done; of signals sent at once, either may be handed over first
      const firsts = gapMs || paused ? [signals[0]] : signals;
      const how = await ended(app.exited, signals.join(' + '));
      assert.ok(how.code === null && firsts.includes(how.signal), `${JSON.stringify(how)}\n${app.output()}`);
      assert.doesNotMatch(app.output(), GIVEN_UP);
    } finally {
      await app.stop();
    }
    assert.equal(await readAfterRestart(dataHome), value);
  });
}

// Closing a terminal window hangs up its pseudo-terminal: the kernel sends SIGHUP to the foreground
// job and to the shell, and the interactive shell sends SIGHUP to its jobs again a moment later.
// `script` plays the terminal: its interactive bash starts the launcher as that job, through sh,
// which writes down how the launcher ended (a trapped signal waits for the job). Killing `script`
// closes the terminal.
test('closing the terminal it was started from, under an interactive shell, ends the launcher as one SIGHUP does', async () => {
  const dataHome = tempDataHome();
  const status = path.join(tempFolder('quarn-e2e-terminal-'), 'status');
  const job = `sh -c 'trap : HUP; "$QUARN_E2E_LAUNCHER"; echo $? > "$QUARN_E2E_STATUS"'; true`;
  const app = await startApp({
    dataHome,
    launcher: 'script',
    args: ['-q', '-f', '-c', 'exec bash --norc --noprofile -i -c "$QUARN_E2E_JOB"', '/dev/null'],
    env: { QUARN_E2E_JOB: job, QUARN_E2E_LAUNCHER: launcherPath, QUARN_E2E_STATUS: status },
  });
  let launcher;
  try {
    launcher = descendants(app.proc.pid).find((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === realpathSync(launcherPath);
      } catch {
        return false;
      }
    });
    assert.ok(launcher, 'the launcher runs under the terminal');
    await ready(app);
    await storeJustBefore(app, 'guardado antes de cerrar la terminal');
    // the terminal window closed (the test's stop kills `script`)
    await app.stop();
    const code = await until(() => existsSync(status) && readFileSync(status, 'utf8').trim(), {
      timeoutMs: 120000,
      what: 'the launcher to end after its terminal closed',
    });
    assert.equal(code, String(128 + os.constants.signals.SIGHUP));
  } finally {
    await app.stop();
    if (launcher && existsSync(`/proc/${launcher}`)) process.kill(launcher, 'SIGKILL');
  }
  assert.equal(await readAfterRestart(dataHome), 'guardado antes de cerrar la terminal');
});

// A close that cannot run (the main thread waits a minute in a window command, as in a close that
// hangs) is given up 10 s after the first signal: the launcher says so and ends by that signal;
// the ones after it change nothing.
test('a close that hangs is given up by its backstop, saying so, and ends by the first signal', async (t) => {
  if (!SLEEP_SYSCALL) return t.skip(`no syscall number known for ${os.arch()}`);
  const proc = spawn(testLauncherPath, ['--window-command-pause-ms', '60000'], {
    env: { ...process.env, XDG_DATA_HOME: tempDataHome(), QT_QPA_PLATFORM: 'offscreen', QTWEBENGINE_DISABLE_SANDBOX: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  const closed = new Promise((resolve) => proc.on('close', resolve));
  try {
    // the title bar sends the first window command as the page starts
    await mainThreadPaused(proc, () => output, 1000);
    for (const signal of ['SIGTERM', 'SIGHUP', 'SIGINT']) {
      proc.kill(signal);
      await until(() => !pending(proc.pid, os.constants.signals[signal]), { what: `${signal} handed to the launcher` });
    }
    assert.deepEqual(await ended(exited, 'SIGTERM'), { code: null, signal: 'SIGTERM' }, output);
    await closed;
    assert.match(output, GIVEN_UP);
  } finally {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
    await exited;
  }
});

// Qt ends the process itself as soon as it finds its X connection broken, from its event loop or
// from Xlib's I/O error path (the main thread drawing the skin studio through GLX, the web
// engine's drawing thread), and the window cannot be taken down through it; the launcher has the
// page's storage written out first, and says why it ends in Spanish. At a logout the session's
// processes are ended together, the X server among them: its end comes a few milliseconds after
// the launcher's close has begun, or before. Whichever of two ends comes first decides how the
// launcher ends (by the signal, with its close's code, or with 1 after the Spanish line); none
// may cost the page's storage, nor crash the launcher.
const LOST = /^Se perdió la conexión con el servidor X \(la pantalla\): Quarn Launcher se cierra\.$/m;
const BY_X = { code: 1, signal: null };
const LAST_KEY = 'quarn.e2e.last';
const X_CASES = [
  { what: 'the X server ends', ends: ['x'], outcomes: [BY_X] },
  { what: 'SIGTERM, then the X server killed a few ms later (a logout)', ends: ['SIGTERM', 'x'], outcomes: [{ code: null, signal: 'SIGTERM' }] },
  { what: 'SIGTERM, then the X server sent SIGTERM a few ms later', ends: ['SIGTERM', 'x-term'], outcomes: [{ code: null, signal: 'SIGTERM' }] },
  { what: 'the X server killed, then SIGTERM a few ms later', ends: ['x', 'SIGTERM'], outcomes: [BY_X, { code: null, signal: 'SIGTERM' }] },
  { what: "the window's own close, then the X server killed a few ms later", ends: ['close', 'x'], outcomes: [{ code: 0, signal: null }, BY_X] },
];

for (const { what, ends, outcomes } of X_CASES) {
  test(`${what}: the launcher ends as the first end asks, with the page's storage written out`, async () => {
    const dataHome = tempDataHome();
    const xvfb = await startXvfb();
    let app;
    const bulk = Object.fromEntries(Array.from({ length: 200 }, (_, i) => [`quarn.e2e.bulk.${i}`, `nuevo ${i}`]));
    try {
      app = await startApp({ dataHome, args: ['--webEngineArgs', ...WEBGL_ENGINE_FLAGS], env: WEBGL_ENV(xvfb.display) });
      await ready(app);
      await openTab(app.page, 'skins');
      await app.page.waitForSelector('[data-viewer="ready"]', { timeout: 60000 });
      // a bulk write two seconds before, over values of its own from a moment earlier: none may be
      // left half old, half new
      await app.page.evaluate((entries) => {
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v.replace('nuevo', 'viejo'));
      }, bulk);
      await pause(500);
      await app.page.evaluate((entries) => {
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }, bulk);
      await storeJustBefore(app, `guardado antes de: ${what}`);
      // and one the moment before: the page has handed it over once the call returns
      await app.page.evaluate((k) => localStorage.setItem(k, 'el último'), LAST_KEY);
    } catch (e) {
      await app?.stop();
      await xvfb.stop();
      throw e;
    }
    const gapMs = Math.floor(Math.random() * 21);
    for (const [i, end] of ends.entries()) {
      if (i > 0) await pause(gapMs);
      if (end === 'x') xvfb.kill('SIGKILL');
      else if (end === 'x-term') xvfb.kill('SIGTERM');
      else if (end === 'close') app.page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|close', {})).catch(() => {});
      else app.proc.kill(end);
    }
    let how;
    try {
      how = await ended(app.exited, ends.join(' + '));
      const context = `${JSON.stringify(how)} (ends ${gapMs} ms apart)\n${app.output()}`;
      assert.ok(outcomes.some((o) => o.code === how.code && o.signal === how.signal), context);
      await until(() => app.proc.stderr.closed || app.proc.stderr.readableEnded, { what: "the launcher's last words" });
      if (how.code === 1) assert.match(app.output(), LOST, context);
      else assert.doesNotMatch(app.output(), LOST, context);
      assert.doesNotMatch(app.output(), /No se pudo esperar|no terminó de cerrarse/, context);
    } finally {
      await app.stop();
      await xvfb.stop();
    }
    const after = await readAfterRestartAll(dataHome, [...Object.keys(bulk), LAST_KEY]);
    assert.equal(after.value, `guardado antes de: ${what}`);
    const last = after.values.pop();
    assert.deepEqual(after.values, Object.values(bulk));
    // a signal or the close leaves the launcher the time to write the last one too; the X
    // server's end may come before the page's hand-over has reached it
    if (how.code !== 1) assert.equal(last, 'el último');
  });
}

// nohup, or a script's background job, starts a program with SIGHUP or SIGINT ignored, so that it
// outlives its terminal: the launcher keeps it so, and its window's close ends it with 0.
test('a signal ignored when the launcher started stays ignored', async () => {
  const app = await startApp({ launcher: '/bin/sh', args: ['-c', 'trap "" HUP; exec "$0"', launcherPath] });
  try {
    await ready(app);
    app.proc.kill('SIGHUP');
    await until(() => !pending(app.proc.pid, os.constants.signals.SIGHUP), { what: 'SIGHUP handed to the launcher' });
    assert.equal(await app.page.evaluate(() => window.__QUARN_IPC__.invoke('get_app_version', {})), '0.2.0');
    await app.page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|close', {})).catch(() => {});
    assert.deepEqual(await ended(app.exited, 'its window closed'), { code: 0, signal: null }, app.output());
  } finally {
    await app.stop();
  }
});
