#!/usr/bin/env node
// The console under a flood: the real launcher window under Xvfb while the stand-in game of the
// launch tests writes long lines at the paces of a game gone wrong, once with the console closed
// and once with it open:
//   burst 5k   5,000 lines of 7,000 bytes as fast as it can;
//   burst 20k  20,000 lines of 7,000 bytes as fast as it can;
//   1 GiB      1 GiB of 8,000-byte lines over 20 s (6,711 lines a second).
// Meanwhile a timer of the page that should fire every 50 ms notes how late it fires, and the
// page sends a command answered on the shell's main thread every 100 ms and notes its round trip
// (tests/e2e/lib/responsiveness.mjs). It prints for each case the median, the 95th percentile
// and the worst of both, the most console lines the page held at once, the growth of the web engine process that grew most (the page's renderer) and of the
// whole tree but the game, from just before the game starts to the most either held during the
// flood, and, with the console open, whether it then shows exactly the newest 500 lines, whole
// and in order. Targets: lag and round trip at most 100 ms at the 95th percentile, the renderer
// at most 100 MiB more.
//
//   node bench/startup/console_flood_bench.mjs [--build build] [--only 'burst 5k']
// Needs Xvfb and a JDK (javac, jar, java) for the game.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp, tempDataHome } from '../../tests/e2e/lib/app.mjs';
import { consoleLinesByScrolling, percentile, readProbes, startProbes } from '../../tests/e2e/lib/responsiveness.mjs';
import { buildStandInGame, installStandInVersion, standInInstance } from '../../tests/e2e/lib/stand_in_game.mjs';
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';
import { processTree, processType, isGame } from './lib/process_tree.mjs';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : fallback;
};
const launcher = path.join(path.resolve(sourceDir, option('build', 'build')), 'quarn-launcher');
const only = option('only', null);
const IDENTIFIER = 'zad.ezozeveradevo.rar';
const END = 'fake-game flooded';
// a page that has not shown the end of the flood by then counts as frozen
const GIVE_UP_MS = 240000;
const TARGET = { lag: 100, trip: 100, renderer: 100 };
const CASES = [
  { name: 'burst 5k', lines: 5000, bytes: 7000, rate: 0 },
  { name: 'burst 20k', lines: 20000, bytes: 7000, rate: 0 },
  { name: '1 GiB', lines: Math.round(2 ** 30 / 8000), bytes: 8000, rate: Math.round(2 ** 30 / 8000 / 20) },
].filter((c) => !only || c.name === only);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// RSS (MiB) of each process of the tree but the game.
function rssByProcess(root) {
  const out = new Map();
  for (const pid of processTree(root, isGame)) {
    try {
      const kb = Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
      out.set(pid, { type: processType(pid), mib: kb / 1024 });
    } catch {
      // ended meanwhile
    }
  }
  return out;
}
const total = (m) => [...m.values()].reduce((s, p) => s + p.mib, 0);

async function floodOnce(app, page, c, open, instanceId, accountId, javaPath) {
  await page.reload();
  await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 60000 });
  if (open) {
    await page.click('[aria-label="Abrir consola de Minecraft"]');
    await page.waitForSelector('[data-console-log]');
  }
  await page.evaluate((end) => {
    window.__flooded = false;
    window.__QUARN_IPC__.listen('game-log', (p) => {
      if (p.line === end) window.__flooded = true;
    });
  }, END);
  await pause(1500);
  const before = rssByProcess(app.proc.pid);
  const peaks = new Map([...before].map(([pid, p]) => [pid, p.mib]));
  let peakTotal = total(before);
  const sampler = setInterval(() => {
    const now = rssByProcess(app.proc.pid);
    for (const [pid, p] of now) peaks.set(pid, Math.max(peaks.get(pid) ?? 0, p.mib));
    peakTotal = Math.max(peakTotal, total(now));
  }, 250);
  await startProbes(page);
  const start = Date.now();
  await page.evaluate((config) => window.__QUARN_IPC__.invoke('launch_minecraft_instance', { config }), { instanceId, accountId, ramMb: 1024, javaPath });
  let frozen = true;
  while (Date.now() - start < GIVE_UP_MS) {
    const flooded = await Promise.race([page.evaluate(() => window.__flooded), pause(5000).then(() => false)]);
    if (flooded) {
      frozen = false;
      break;
    }
    await pause(200);
  }
  await pause(2000);
  const { lags, trips, mostLines } = await readProbes(page);
  clearInterval(sampler);
  let renderer = { growth: 0, type: '-' };
  for (const [pid, p] of before) {
    if (p.type === 'launcher') continue;
    const growth = (peaks.get(pid) ?? p.mib) - p.mib;
    if (growth > renderer.growth) renderer = { growth, type: p.type };
  }
  let shown = null;
  if (open && !frozen) {
    // the console draws its last batch after the event arrived, on busy cores late: a read begun
    // before it is sent to the newest line halfway through
    await page.waitForFunction(
      (end) => [...document.querySelectorAll('[data-console-log] .quarn-log-line')].some((r) => r.textContent === end),
      END,
      { timeout: GIVE_UP_MS },
    );
    const lines = await consoleLinesByScrolling(page);
    const numbers = lines.slice(0, -1).map((l) => Number(/flood (\d+) /.exec(l)?.[1]));
    const whole = lines.slice(0, -1).every((l) => l.length === c.bytes);
    const inOrder = numbers.every((n, i) => n === c.lines - 498 + i);
    shown = { count: lines.length, exact: lines.length === 500 && whole && inOrder && lines[499] === END };
  }
  await page.evaluate((id) => window.__QUARN_IPC__.invoke('stop_minecraft_instance', { instanceId: id }), instanceId).catch(() => {});
  await pause(3000);
  return {
    frozen,
    seconds: (Date.now() - start) / 1000,
    lag: { median: percentile(lags, 0.5), p95: percentile(lags, 0.95), worst: Math.max(0, ...lags) },
    trip: { median: percentile(trips, 0.5), p95: percentile(trips, 0.95), worst: Math.max(0, ...trips), count: trips.length },
    mostLines,
    renderer,
    tree: peakTotal - total(before),
    shown,
  };
}

const missing = ['Xvfb', 'javac', 'jar', 'java'].filter((t) => {
  try {
    execFileSync('sh', ['-c', `command -v ${t}`], { stdio: 'ignore' });
    return false;
  } catch {
    return true;
  }
});
if (missing.length) throw new Error(`the benchmark needs ${missing.join(', ')}`);
const x = await startXvfb();
const game = buildStandInGame(sourceDir);
const dataHome = tempDataHome();
const app = await startApp({ launcher, dataHome, env: { DISPLAY: x.display, QT_QPA_PLATFORM: 'xcb' } });
try {
  const { page } = app;
  const ipc = (command, a = {}) => page.evaluate(([cmd, v]) => window.__QUARN_IPC__.invoke(cmd, v), [command, a]);
  await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 60000 });
  await ipc('create_offline_account', { username: 'Quarnauta' });
  const accountId = (await ipc('list_accounts')).activeAccountId;
  const dataDir = path.join(dataHome, IDENTIFIER);
  installStandInVersion(dataDir, game.jar);
  const javaPath = execFileSync('sh', ['-c', 'readlink -f "$(command -v java)"']).toString().trim();
  console.log(
    `console flood, ${launcher}\ncase        console   lag median / p95 / worst   round trip median / p95 / worst   lines at once   renderer growth   tree growth   console shows`,
  );
  for (const c of CASES) {
    const flood = `-Dfake.mode=flood -Dfake.lines=${c.lines} -Dfake.bytes=${c.bytes}${c.rate ? ` -Dfake.rate=${c.rate}` : ''}`;
    const { id } = await ipc('create_instance', standInInstance(c.name, flood, javaPath));
    const record = path.join(dataDir, 'instances', id, 'instance.json');
    writeFileSync(record, JSON.stringify({ ...JSON.parse(readFileSync(record, 'utf8')), installed: true }));
    for (const open of [false, true]) {
      const r = await floodOnce(app, page, c, open, id, accountId, javaPath);
      const ms = (f) => `${f.median.toFixed(0)} / ${f.p95.toFixed(0)} / ${f.worst.toFixed(0)} ms`;
      const met = r.lag.p95 <= TARGET.lag && r.trip.p95 <= TARGET.trip && r.renderer.growth <= TARGET.renderer && !r.frozen;
      const shows = !open ? '-' : r.shown ? `${r.shown.count} lines, ${r.shown.exact ? 'exactly the newest 500' : 'NOT the newest 500 in order'}` : 'not read';
      console.log(
        `${c.name.padEnd(11)} ${(open ? 'open' : 'closed').padEnd(8)} ${ms(r.lag).padStart(24)}   ${ms(r.trip).padStart(31)}   ${String(r.mostLines).padStart(13)}   ${`${r.renderer.growth.toFixed(0)} MiB`.padStart(15)}   ${`${r.tree.toFixed(0)} MiB`.padStart(11)}   ${shows}` +
          `${r.frozen ? `  FROZEN: the end never showed in ${GIVE_UP_MS / 1000} s` : ''}  ${met ? 'met' : 'MISSED'}`,
      );
    }
  }
  console.log(`targets: lag and round trip p95 <= ${TARGET.lag} ms, renderer growth <= ${TARGET.renderer} MiB`);
} finally {
  await app.stop();
  await x.stop();
  game.remove();
}
