// The launcher's window driven over the DevTools protocol, and its commands run through
// quarn-invoke, for the benchmarks of the real window.
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const require = createRequire(path.join(sourceDir, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

export const IDENTIFIER = 'zad.ezozeveradevo.rar';
export const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** A free port on loopback for the engine's DevTools server. */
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

/** Runs one command of the launcher on a data folder with quarn-invoke and answers its answer. */
export const runner = (invoke, dataDir) => (command, json) => {
  const out = execFileSync(invoke, [command, JSON.stringify(json), '--data-dir', dataDir], { stdio: 'pipe' }).toString();
  return JSON.parse(out.trim().split('\n').pop());
};

/** Connects to the window of a launcher started with its DevTools server on `port`: { browser, page }. */
export async function connect(port, proc) {
  for (let i = 0; i < 600; i++) {
    if (proc.exitCode !== null) throw new Error(`the launcher exited with ${proc.exitCode}:\n${proc.errors()}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/json/version`);
      if (res.ok) break;
    } catch {
      // not listening yet
    }
    await pause(20);
  }
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
  for (let i = 0; i < 500; i++) {
    const page = browser.contexts()[0]?.pages()[0];
    if (page) return { browser, page };
    await pause(20);
  }
  throw new Error('no page in the launcher');
}

/**
 * Starts a program of the launcher's window on an X display with a data folder of its own and the
 * engine's DevTools server on a free port: { proc, port, exited, startedAt } (the time of the spawn,
 * in ms since 1970). `proc.errors()` answers the end of
 * what it wrote on its error stream, to say why a run failed.
 */
export async function startWindow(program, { display, home, engineFlags = [] }) {
  const port = await freePort();
  const startedAt = performance.timeOrigin + performance.now();
  // WebGL on the X server, as on a desktop with a GPU, so the skin studio builds its 3D view
  const proc = spawn(program, ['--webEngineArgs', '--ignore-gpu-blocklist', ...engineFlags], {
    env: {
      ...process.env,
      DISPLAY: display,
      XDG_DATA_HOME: home,
      QT_QPA_PLATFORM: 'xcb',
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let errors = '';
  proc.stderr.on('data', (d) => (errors = (errors + d).slice(-4000)));
  proc.errors = () => errors;
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  return { proc, port, exited, startedAt };
}
