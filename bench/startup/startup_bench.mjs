#!/usr/bin/env node
// Start-up benchmark of the real launcher window under Xvfb. Each run starts the launcher
// on a fresh data folder holding one offline account and four instances, and measures from
// the moment the process is spawned:
//   visible  the window is mapped on the X display (polled with xwininfo);
//   page     the page starts loading (its navigation start);
//   fcp      the page's first contentful paint (Qt WebEngine under X reports none: then the
//            first frame painted after the app first rendered, which the page marks);
//   settled  the fonts are loaded and the account and instances are on screen (the page's
//            "quarn-settled" mark).
// Then, in the same window, it measures the memory of the launcher's whole process tree (the
// sum of RSS and of PSS over the launcher and every web engine process under it) 5 s after
// the page settled, the time of every switch between two tabs, and the memory again 5 s after
// every view was built. A switch has two figures from the click on the navigation: until the
// first frame painted with the new view built (ready) and until the first frame in which it
// is visible (shown; with motion on the old view fades out first). Every tab is visited
// twice, the first visit builds each view.
// It prints each run and the median of every figure. Needs Xvfb and xwininfo (x11-utils).
//
//   node bench/startup/startup_bench.mjs [--runs 10] [--build build] [--detail] [--reduced-motion] [--idle] [--engine-floor] [--engine-flags '--a --b']
// --reduced-motion switches the tabs with the system's reduced-motion preference set, under
// which a switch is instantaneous.
// --engine-flags adds flags of the web engine (to compare their cost).
// --idle also prints, on the second visit of each view, the CPU the process tree used while the
// view sat idle for 3 s (from 1.3 s after the click), as a share of one core by process type
// (the engine's GPU work runs in the launcher's own process): a view that keeps repainting when
// nothing changes shows there.
// --detail also prints, for each run, the page's own milestones (ms after its navigation
// start): resources, DOM ready, paints and marks; and each process's RSS/PSS (MiB) by its
// engine process type (a renderer forked from the zygote shows as "zygote").
import { execFile, execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
// the X server picks a free display itself, so that no other one can take it meanwhile
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(sourceDir, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : fallback;
};
const runs = Number(option('runs', 10));
const SETTLE_MS = 5000;
const IDLE_MS = 3000;
const TABS = [
  ['Biblioteca', 'library'],
  ['Centro de contenido', 'content'],
  ['Estudio de Skins', 'skins'],
  ['Capturas', 'screenshots'],
  ['Servidores', 'servers'],
  ['Centro de quarn', 'dashboard'],
];
const buildDir = path.resolve(sourceDir, option('build', 'build'));
// --engine-floor measures the web engine alone instead (bench/startup/engine_floor.cpp): a
// window of the same size holding one heading, with no tabs to switch.
const engineFloor = args.includes('--engine-floor');
const launcher = path.join(buildDir, engineFloor ? 'bench/startup/bench_engine_floor' : 'quarn-launcher');
const invoke = path.join(buildDir, 'tools', 'quarn-invoke');
const IDENTIFIER = 'zad.ezozeveradevo.rar';

const now = () => performance.timeOrigin + performance.now();
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

// A data folder with one offline account and four instances, made by the real commands.
function seedDataHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'quarn-bench-seed-'));
  const dataDir = path.join(home, IDENTIFIER);
  const run = (command, json) => execFileSync(invoke, [command, JSON.stringify(json), '--data-dir', dataDir], { stdio: 'pipe' });
  run('create_offline_account', { username: 'Quarnauta' });
  const instances = [
    ['Supervivencia', 'block:grass', 'Fabric', '1.21.4'],
    ['Técnico', 'block:crafting_table', 'Vanilla', '1.20.1'],
    ['Creativo', 'block:diamond', 'Quilt', '1.21.1'],
    ['Aventura', 'block:bricks', 'Vanilla', '1.19.4'],
  ];
  for (const [name, icon, loader, version] of instances) {
    run('create_instance', {
      payload: { name, icon, customIconPath: null, version, loader, loaderVersion: null, memoryMb: null, javaPath: null, jvmArgs: null },
    });
  }
  return home;
}

// The launcher and every process under it, from the parent links of /proc.
function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  const tree = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// A process's engine type ("renderer", "gpu-process", "zygote"…), or "launcher" for the launcher.
function processType(pid) {
  return /--type=([\w-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' '))?.[1] ?? 'launcher';
}

// The CPU time (user + system, in ms) the tree has used so far, by engine process type.
function treeCpu(root) {
  const tick = 1000 / 100; // USER_HZ
  const byType = {};
  for (const pid of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const type = processType(pid);
      byType[type] = (byType[type] ?? 0) + (Number(fields[11]) + Number(fields[12])) * tick;
    } catch {
      // the process ended meanwhile
    }
  }
  return byType;
}

// The share of one core the tree used while the page sat idle for `ms`, by process type.
async function idleCpu(root, ms) {
  const before = treeCpu(root);
  await pause(ms);
  const after = treeCpu(root);
  const share = {};
  for (const [type, used] of Object.entries(after)) share[type] = (used - (before[type] ?? 0)) / ms;
  return share;
}

// The sums of RSS and PSS over the tree, in MiB, and how many processes it holds.
function treeMemory(root) {
  let rss = 0;
  let pss = 0;
  const pids = processTree(root);
  const each = [];
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const own = { rss: Number(/^Rss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0), pss: Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) };
      rss += own.rss;
      pss += own.pss;
      const type = processType(pid);
      each.push(`${type} ${Math.round(own.rss / 1024)}/${Math.round(own.pss / 1024)}`);
    } catch {
      // the process ended meanwhile
    }
  }
  return { rss: rss / 1024, pss: pss / 1024, processes: pids.length, each: each.join(', ') };
}

// Clicks a tab of the navigation and resolves with two figures in milliseconds: `ready`, until
// the first frame painted with the new view built in the page (the work of the switch), and
// `shown`, until the first frame in which it is visible (with motion on, the old view's fade
// comes first).
function switchTab(page, label, view) {
  return page.evaluate(
    ([l, v]) =>
      new Promise((resolve) => {
        const start = performance.now();
        const figures = {};
        const painted = (name) => setTimeout(() => {
          figures[name] ??= performance.now() - start;
          if (figures.ready !== undefined && figures.shown !== undefined) resolve(figures);
        });
        const opacity = (node) => {
          let o = 1;
          for (let n = node; n && n.tagName !== 'MAIN'; n = n.parentElement) o *= Number(getComputedStyle(n).opacity);
          return o;
        };
        document.querySelector(`nav [aria-label="${l}"]`).click();
        const frame = () => {
          const node = document.querySelector(`main [data-view="${v}"]`);
          if (node && !('ready' in figures)) painted('ready');
          if (node && opacity(node) > 0) return painted('shown');
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
    [label, view],
  );
}

function windowMapped(display) {
  return new Promise((resolve) => {
    execFile('xwininfo', ['-display', display, '-name', 'Quarn Launcher'], (err, stdout) => resolve(!err && /Map State:\s+IsViewable/.test(stdout)));
  });
}

async function connect(port, proc) {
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

async function oneRun(display, seed) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'quarn-bench-'));
  cpSync(seed, home, { recursive: true });
  const port = await freePort();
  const start = now();
  // WebGL on the X server, as on a desktop with a GPU, so the skin studio builds its 3D view
  const engineFlags = option('engine-flags', '').split(' ').filter(Boolean);
  const proc = spawn(launcher, ['--webEngineArgs', '--ignore-gpu-blocklist', ...engineFlags], {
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
  // the end of what it wrote on its error stream, to say why a run failed
  let errors = '';
  proc.stderr.on('data', (d) => (errors = (errors + d).slice(-4000)));
  proc.errors = () => errors;
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  try {
    const visible = (async () => {
      while (!(await windowMapped(display))) {
        if (proc.exitCode !== null) throw new Error('the launcher exited');
        await pause(5);
      }
      return now() - start;
    })();
    const { browser, page } = await connect(port, proc);
    // a loaded machine can run the page to its end before the window shows its first frame
    await page.waitForFunction(
      () => {
        const marked = (...names) => names.some((n) => performance.getEntriesByName(n).length > 0);
        return marked('quarn-settled') && marked('first-contentful-paint', 'quarn-first-frame');
      },
      null,
      { timeout: 30000, polling: 50 },
    );
    if (args.includes('--detail')) {
      const detail = await page.evaluate(() => {
        const nav = performance.getEntriesByType('navigation')[0];
        const res = performance.getEntriesByType('resource').map((r) => `${r.name.split('/').pop()} ${Math.round(r.startTime)}-${Math.round(r.responseEnd)}`);
        const marks = performance.getEntriesByType('mark').map((m) => `${m.name} ${Math.round(m.startTime)}`);
        const paints = performance.getEntriesByType('paint').map((m) => `${m.name} ${Math.round(m.startTime)}`);
        return { request: Math.round(nav.requestStart), response: `${Math.round(nav.responseStart)}-${Math.round(nav.responseEnd)}`, domInteractive: Math.round(nav.domInteractive), domContentLoaded: Math.round(nav.domContentLoadedEventEnd), res, marks, paints };
      });
      console.log(JSON.stringify(detail));
    }
    const marks = await page.evaluate(() => ({
      origin: performance.timeOrigin,
      fcp: (performance.getEntriesByName('first-contentful-paint')[0] ?? performance.getEntriesByName('quarn-first-frame')[0]).startTime,
      settled: performance.getEntriesByName('quarn-settled')[0].startTime,
    }));
    await pause(SETTLE_MS);
    const loaded = treeMemory(proc.pid);
    const switches = [];
    const idle = [];
    // the system's reduced-motion preference, which the app follows: every switch is instantaneous
    if (args.includes('--reduced-motion')) await page.emulateMedia({ reducedMotion: 'reduce' });
    for (let round = 0; round < (engineFloor ? 0 : 2); round++) {
      for (const [label, view] of TABS) {
        switches.push({ view, first: round === 0, ...(await switchTab(page, label, view)) });
        // a user reads a view before the next click; the 3D viewer is given time to start
        await page.waitForSelector(view === 'skins' ? '[data-viewer="ready"], [data-viewer="error"]' : `main [data-view="${view}"]`, { timeout: 30000 }).catch(() => {});
        await pause(300);
        if (round === 1 && args.includes('--idle')) {
          // once the view has risen in and its first pictures are drawn
          await pause(1000);
          idle.push([view, await idleCpu(proc.pid, IDLE_MS)]);
        }
      }
    }
    if (!engineFloor) await pause(SETTLE_MS);
    const visited = engineFloor ? loaded : treeMemory(proc.pid);
    for (const [view, share] of idle) {
      const parts = Object.entries(share).map(([type, v]) => `${type} ${(v * 100).toFixed(0)} %`);
      console.log(`idle on ${view.padEnd(11)}: ${parts.join(', ')}`);
    }
    if (args.includes('--detail')) console.log(`process memory (RSS/PSS MiB) loaded: ${loaded.each}; every view built: ${visited.each}`);
    await browser.close();
    return {
      visible: await visible,
      page: marks.origin - start,
      fcp: marks.origin + marks.fcp - start,
      settled: marks.origin + marks.settled - start,
      loaded,
      visited,
      switches,
    };
  } finally {
    if (proc.exitCode === null) proc.kill('SIGKILL');
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
const mib = (m) => `${m.toFixed(0)} MiB`;

for (const tool of [launcher, invoke]) if (!existsSync(tool)) throw new Error(`${tool} is missing: run scripts/build first`);
const x = await startXvfb();
const seed = seedDataHome();
try {
  const results = [];
  for (let i = 0; i < runs; i++) {
    const r = await oneRun(x.display, seed);
    results.push(r);
    const slowest = engineFloor ? 0 : Math.max(...r.switches.map((s) => s.ready));
    console.log(
      `run ${String(i + 1).padStart(2)}: visible ${seconds(r.visible)}  page ${seconds(r.page)}  first contentful paint ${seconds(r.fcp)}  settled ${seconds(r.settled)}  ` +
        `memory loaded RSS ${mib(r.loaded.rss)} PSS ${mib(r.loaded.pss)} (${r.loaded.processes} processes), every view built RSS ${mib(r.visited.rss)} PSS ${mib(r.visited.pss)}  slowest tab switch (ready) ${slowest.toFixed(0)} ms`,
    );
  }
  const all = results.flatMap((r) => r.switches);
  const spread = (list) => `median ${median(list).toFixed(0)} ms (worst ${Math.max(...list).toFixed(0)} ms)`;
  for (const [, view] of engineFloor ? [] : TABS) {
    const pick = (first, key) => all.filter((s) => s.view === view && s.first === first).map((s) => s[key]);
    console.log(
      `switch to ${view.padEnd(11)}: new view ready: first visit ${spread(pick(true, 'ready'))}, again ${spread(pick(false, 'ready'))}; ` +
        `shown: first visit ${spread(pick(true, 'shown'))}, again ${spread(pick(false, 'shown'))}`,
    );
  }
  const figure = (pick) => median(results.map(pick));
  console.log(
    `median memory of the process tree: 5 s after load RSS ${mib(figure((r) => r.loaded.rss))} PSS ${mib(figure((r) => r.loaded.pss))}; ` +
      `with every view built RSS ${mib(figure((r) => r.visited.rss))} PSS ${mib(figure((r) => r.visited.pss))}  (target: RSS <= 400 MiB with every view built)`,
  );
  console.log(
    `median of ${runs}: visible ${seconds(median(results.map((r) => r.visible)))}  page ${seconds(median(results.map((r) => r.page)))}  first contentful paint ${seconds(
      median(results.map((r) => r.fcp)),
    )}  settled ${seconds(median(results.map((r) => r.settled)))}  (targets: first contentful paint <= 1.00 s, settled <= 1.30 s; every tab switch < 100 ms)`,
  );
} finally {
  await x.stop();
  rmSync(seed, { recursive: true, force: true });
}
