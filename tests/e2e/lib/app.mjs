// Starts the real launcher offscreen with remote debugging on a free port and connects
// playwright-core to its one page. Shared by the end-to-end specs.
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { afterEach, beforeEach } from 'node:test';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '../../..');
const OFFSCREEN_SCREEN = path.join(here, 'offscreen-screen.json');
const require = createRequire(path.join(sourceDir, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

export const launcherPath = process.env.QUARN_LAUNCHER ?? path.join(sourceDir, 'build', 'quarn-launcher');
// The same launcher whose back end takes quarn-invoke's --ca-file and --connect-to (tests only).
export const testLauncherPath =
  process.env.QUARN_TEST_LAUNCHER ?? path.join(sourceDir, 'build', 'tests', 'e2e', 'quarn-test-launcher');
export const artifactsDir = process.env.QUARN_ARTIFACTS ?? path.join(sourceDir, 'build', 'test-artifacts');
mkdirSync(artifactsDir, { recursive: true });

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

// Every launcher started here that has not ended yet. One still running keeps the test file's
// process from ending (its pipes are open), so none may be left to a test that failed half way:
// - those a test at the top of its file started are ended as that test ends, however it went (a
//   wait that timed out included), once its own `finally` has had its turn;
// - those started in a suite (`describe`), by its hooks or its tests, may serve the suite's next
//   tests, and its `after` hook ends them;
// - any still running when the test file's process ends is killed then, before its folders go.
const running = new Set();
let startedByTest = null;
process.on('exit', () => {
  for (const proc of running) proc.kill('SIGKILL');
});
// (only in a test file: a plain script that starts the launcher, as a benchmark, runs no tests)
if (/\.e2e\.mjs$/.test(process.argv[1] ?? '')) {
  // (a test in a suite is named after it too: "suite > test")
  const atTheTop = (t) => t.fullName === t.name;
  beforeEach((t) => {
    if (atTheTop(t)) startedByTest = new Set();
  });
  afterEach(async (t) => {
    if (!atTheTop(t)) return;
    const ends = [...(startedByTest ?? [])];
    startedByTest = null;
    await Promise.all(ends.map((end) => end()));
  });
}

// Counts `proc` among the launchers above; `end` ends it, and may be called more than once.
function keepTrackOf(proc, end) {
  running.add(proc);
  proc.on('exit', () => running.delete(proc));
  startedByTest?.add(end);
}

// Folders a spec makes for itself in the system's temporary folder; each is removed when the
// spec's process ends, however its tests went.
const madeFolders = [];
process.on('exit', () => {
  for (const dir of madeFolders) rmSync(dir, { recursive: true, force: true });
});

/** A new folder under the temporary folder, named from `prefix`, removed when the spec ends. */
export function tempFolder(prefix) {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  madeFolders.push(dir);
  return dir;
}

export function tempDataHome() {
  return tempFolder('quarn-e2e-');
}

/**
 * Every file and folder under `dir` as "./name", sorted, but those named in `kept` and everything
 * under them: what a run wrote there. Each name's bytes are read as Latin-1, so that none is made
 * text.
 */
export function madeUnder(dir, kept = []) {
  const names = execFileSync('find', ['.', '-mindepth', '1'], { cwd: dir }).toString('latin1').split('\n').filter(Boolean);
  return names.filter((name) => !kept.some((k) => name === k || name.startsWith(`${k}/`))).sort();
}

/**
 * Resolves with the first truthy value of `check`, asked again every 50 ms; fails after
 * `timeoutMs` with a message naming `what`. A check may throw to give up at once.
 */
export async function until(check, { timeoutMs = 20000, what = 'the condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function cdpListening(port, proc) {
  if (proc.exitCode !== null) throw new Error(`launcher exited early with ${proc.exitCode}`);
  return fetch(`http://127.0.0.1:${port}/json/version`).then(
    (res) => res.ok,
    () => false, // not listening yet
  );
}

// Starts the launcher; resolves with { proc, browser, page, exited, stop }.
export async function startApp({ dataHome = tempDataHome(), env = {}, args = [], launcher = launcherPath, cwd } = {}) {
  const port = await freePort();
  const proc = spawn(launcher, args, {
    env: {
      ...process.env,
      XDG_DATA_HOME: dataHome,
      // a 1920 x 1080 screen, as on a desktop (the platform's own is 800 x 800, where the window
      // would open at the screen's size)
      QT_QPA_PLATFORM: `offscreen:configfile=${OFFSCREEN_SCREEN}`,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    cwd,
  });
  let output = '';
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  // (its output is whole once its pipes have closed, which may come after its exit)
  const closed = new Promise((resolve) => proc.on('close', resolve));
  // A launcher that fails before its test stops it shows up in the test as a closed page; say how
  // it ended and what it printed, so that the failure can be read from the test output (a window
  // closed by a test ends it with 0).
  let stopping = false;
  let browser = null;
  const stop = async () => {
    stopping = true;
    await browser?.close().catch(() => {});
    if (proc.exitCode === null) proc.kill('SIGKILL');
    await exited;
  };
  keepTrackOf(proc, stop);
  proc.on('exit', (code, signal) => {
    if (stopping || (code === 0 && signal === null)) return;
    process.stderr.write(
      `--- the launcher ended before the test stopped it (code ${code}, signal ${signal}); its last output ---\n` +
        `${output.slice(-8000)}\n--- end of the launcher's output ---\n`,
    );
  });
  try {
    await until(() => cdpListening(port, proc), { timeoutMs: 30000, what: "the launcher's debugging port" });
    browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
    const page = await until(() => browser.contexts()[0]?.pages()[0], { timeoutMs: 10000, what: 'the launcher page' });
    // the page's own process ending leaves the launcher running: say so too
    page.on('crash', () => process.stderr.write("--- the launcher page's render process ended ---\n"));
    return { proc, browser, page, exited, stop, dataHome, output: () => output };
  } catch (e) {
    // A launcher that did not start fails its test at once, in its own words.
    stopping = true;
    proc.kill('SIGKILL');
    await Promise.race([closed, new Promise((resolve) => setTimeout(resolve, 10000))]);
    throw new Error(`${e.message}\n--- launcher output ---\n${output}`);
  }
}
