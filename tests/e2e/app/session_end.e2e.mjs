// The end of a session ends the real launcher as its window's own close does: what the page stored
// a moment before SIGTERM (logout, shutdown), SIGHUP (its terminal gone) or SIGINT (Ctrl+C), or
// before its X server ended, is there at the next start. The web engine keeps such values in memory
// for half a minute or more and writes them out when it shuts down.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import os from 'node:os';
import { launcherPath, startApp, tempDataHome, testLauncherPath, until } from '../lib/app.mjs';
import { startXvfb } from '../lib/xvfb.mjs';

const ready = (app) => app.page.waitForSelector('#app-version[data-ready="true"]', { timeout: 60000 });
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// How the launcher ended, once it has. Its close takes well under a second: one still running two
// minutes after `what` fails here, naming it (a hang backstop).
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
async function storeJustBefore(app, key, value) {
  await app.page.evaluate(([k, v]) => localStorage.setItem(k, v), [key, value]);
  await pause(2000);
}

// What a new launcher on the same data folder reads under `key`; its window then closes with 0.
async function readAfterRestart(dataHome, key) {
  const app = await startApp({ dataHome });
  try {
    await ready(app);
    const value = await app.page.evaluate((k) => localStorage.getItem(k), key);
    await app.page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|close', {})).catch(() => {});
    const { code } = await ended(app.exited, 'its window closed');
    assert.equal(code, 0, app.output());
    return value;
  } finally {
    await app.stop();
  }
}

for (const signal of ['SIGTERM', 'SIGHUP', 'SIGINT']) {
  test(`${signal} ends the launcher as its close does: a value stored two seconds before is there after a restart`, async () => {
    const dataHome = tempDataHome();
    const app = await startApp({ dataHome });
    const value = `guardado antes de ${signal}`;
    try {
      await ready(app);
      await storeJustBefore(app, 'quarn.e2e.session', value);
      app.proc.kill(signal);
      // ended by that very signal, as a program that does not catch it, once its close is done
      assert.deepEqual(await ended(app.exited, signal), { code: null, signal }, app.output());
    } finally {
      await app.stop();
    }
    assert.equal(await readAfterRestart(dataHome, 'quarn.e2e.session'), value);
  });
}

// The syscall numbers of clock_nanosleep, where the main thread waits in a window command's pause.
const SLEEP_SYSCALL = { x64: '230', arm64: '115' }[os.arch()];
// Whether any thread of `pid` still has `signo` pending (not yet handed to a handler).
function pending(pid, signo) {
  const bit = 1n << BigInt(signo - 1);
  const masks = [`/proc/${pid}/status`, `/proc/${pid}/task/${pid}/status`].flatMap((file) =>
    [...readFileSync(file, 'utf8').matchAll(/^(?:ShdPnd|SigPnd):\s*([0-9a-f]+)$/gm)].map((m) => BigInt(`0x${m[1]}`)),
  );
  return masks.some((mask) => (mask & bit) !== 0n);
}

test('a second signal while the launcher closes ends it at once', async (t) => {
  if (!SLEEP_SYSCALL) return t.skip(`no syscall number known for ${os.arch()}`);
  // The main thread stops a minute before each window command, the first of which the title bar
  // sends as the page starts: the close the first signal asks for cannot run while it waits, as in
  // a close that hangs.
  const proc = spawn(testLauncherPath, ['--window-command-pause-ms', '60000'], {
    env: { ...process.env, XDG_DATA_HOME: tempDataHome(), QT_QPA_PLATFORM: 'offscreen', QTWEBENGINE_DISABLE_SANDBOX: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  try {
    // waiting there for a whole second, not in a short sleep of its own
    let since = null;
    await until(
      () => {
        if (proc.exitCode !== null) throw new Error(`the launcher ended: ${output}`);
        const sleeping = readFileSync(`/proc/${proc.pid}/syscall`, 'utf8').split(' ')[0] === SLEEP_SYSCALL;
        since = sleeping ? (since ?? Date.now()) : null;
        return since !== null && Date.now() - since >= 1000;
      },
      { timeoutMs: 60000, what: 'the main thread waiting in a window command' },
    );
    proc.kill('SIGTERM');
    await until(() => !pending(proc.pid, os.constants.signals.SIGTERM), { what: 'SIGTERM handed to the launcher' });
    proc.kill('SIGINT');
    // SIGINT's own default action ended it, not the close the first one asked for, a minute later
    assert.deepEqual(await ended(exited, 'SIGINT'), { code: null, signal: 'SIGINT' }, output);
  } finally {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
    await exited;
  }
});

// Qt ends the process itself as soon as it finds its X connection broken, and the window cannot be
// taken down through it; the launcher has the page's storage written out first, and says why it
// ends in Spanish after Qt's own English line.
test("an X server that ends takes the launcher with it, said in Spanish, with the page's storage written out", async () => {
  const dataHome = tempDataHome();
  const xvfb = await startXvfb();
  let app;
  try {
    app = await startApp({ dataHome, env: { DISPLAY: xvfb.display, QT_QPA_PLATFORM: 'xcb' } });
    await ready(app);
    await storeJustBefore(app, 'quarn.e2e.session', 'guardado antes del fin del servidor X');
  } catch (e) {
    await app?.stop();
    await xvfb.stop();
    throw e;
  }
  await xvfb.stop();
  try {
    assert.deepEqual(await ended(app.exited, 'the end of its X server'), { code: 1, signal: null }, app.output());
    await until(() => app.output().includes('Se perdió'), { what: "the launcher's last words" });
    assert.match(app.output(), /^Se perdió la conexión con el servidor X \(la pantalla\): Quarn Launcher se cierra\.$/m);
    assert.doesNotMatch(app.output(), /No se pudo esperar/);
  } finally {
    await app.stop();
  }
  assert.equal(await readAfterRestart(dataHome, 'quarn.e2e.session'), 'guardado antes del fin del servidor X');
});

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
