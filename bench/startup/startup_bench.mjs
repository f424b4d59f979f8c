#!/usr/bin/env node
// Start-up benchmark of the real launcher window under Xvfb, measured against the web engine's
// own floor in the same run. Each run starts the web engine alone first (a window of the
// launcher's size holding one heading, bench/startup/engine_floor.cpp) and then the launcher on
// a fresh data folder holding one offline account and four instances, and measures from the
// moment the process is spawned:
//   visible  the window is mapped on the X display (polled with xwininfo);
//   page     the page starts loading (its navigation start);
//   fcp      the page's first contentful paint (Qt WebEngine under X reports none: then the
//            first frame painted after the app first rendered, which the page marks);
//   settled  the fonts are loaded and the account and instances are on screen (the page's
//            "quarn-settled" mark).
// Then, in the same window, it measures the memory of the whole process tree (the sum of RSS
// and of PSS over the launcher and every web engine process under it) 5 s after the page
// settled, the time of every switch between two tabs, and the memory again 5 s after every
// view was built. A switch has two figures from the click on the navigation: until the first
// frame painted with the new view built (ready) and until the first frame in which it is
// visible (shown; with motion on the old view fades out first). Every tab is visited twice,
// the first visit builds each view.
// It prints each run, then the median of every figure beside the engine's and its target: the
// targets of start-up and memory are the launcher's cost above the engine's floor.
//
//   node bench/startup/startup_bench.mjs [--runs 10] [--build build] [--detail] [--reduced-motion] [--idle] [--engine-floor] [--engine-flags '--a --b']
// --engine-floor measures the web engine alone, and nothing else.
// --reduced-motion switches the tabs with the system's reduced-motion preference set, under
// which a switch is instantaneous.
// --engine-flags adds flags of the web engine (to compare their cost).
// --idle also prints the CPU the process tree uses at rest, as a share of one core (the engine's
// GPU work runs in the launcher's own process):
//   - each view on its second visit, 3 s from 1.3 s after the click (once it has risen in);
//   - for 6 s while the stand-in game of the launch tests runs and logs 2,000 lines a second,
//     with the window on the library and the console closed (the game's own processes are not
//     counted); then the console is opened and the lines it shows are counted;
//   - for 6 s the skin studio while its window is unmapped (hidden) and, where openbox is
//     installed to act as the window manager, while it is minimised by the title bar's button.
//   It needs a JDK (javac, jar, java) for the game.
// --detail also prints, for each run, the page's own milestones (ms after its navigation
// start): resources, DOM ready, paints and marks; and each process's RSS/PSS (MiB) by its
// engine process type (a renderer forked from the zygote shows as "zygote").
import { execFile, execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
// the X server picks a free display itself, so that no other one can take it meanwhile
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';
import { cpuShare, isGame, treeMemory } from './lib/process_tree.mjs';
import { addLoggingInstance, buildStandInGame } from '../../tests/e2e/lib/stand_in_game.mjs';
import { IDENTIFIER, connect, pause, runner as invokeRunner, sourceDir, startWindow } from './lib/window.mjs';
import { hasCommand as has } from '../../tests/e2e/lib/host_tools.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : fallback;
};
const runs = Number(option('runs', 10));
const idle = args.includes('--idle');
const detail = args.includes('--detail');
const floorOnly = args.includes('--engine-floor');
const SETTLE_MS = 5000;
const IDLE_MS = 3000;
// the figures that must come near zero are read over a longer time, for a finer figure
const LONG_IDLE_MS = 6000;
const GAME_LINES_PER_SECOND = 2000;
const TABS = [
  ['Biblioteca', 'library'],
  ['Centro de contenido', 'content'],
  ['Estudio de Skins', 'skins'],
  ['Capturas', 'screenshots'],
  ['Servidores', 'servers'],
  ['Centro de quarn', 'dashboard'],
];
const TARGETS = {
  fcp: 100, // ms above the floor
  settled: 250,
  loadedPss: 60, // MiB above the floor
  visitedPss: 90,
  firstVisit: 100, // ms, a switch's new view ready
  revisit: 60,
  idleView: 0.01, // share of a core
  idleSkins: 0.3,
  idleHidden: 0.005,
  idleGame: 0.01,
};
const buildDir = path.resolve(sourceDir, option('build', 'build'));
const programs = {
  floor: path.join(buildDir, 'bench/startup/bench_engine_floor'),
  launcher: path.join(buildDir, 'quarn-launcher'),
};
const invoke = path.join(buildDir, 'tools', 'quarn-invoke');
const runner = (dataDir) => invokeRunner(invoke, dataDir);

const now = () => performance.timeOrigin + performance.now();

// A data folder with one offline account and four instances, made by the real commands.
function seedDataHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'quarn-bench-seed-'));
  const run = runner(path.join(home, IDENTIFIER));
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

// Opens a tab and waits until it has risen in and drawn its first pictures (the 3D viewer started).
async function visit(page, label, view) {
  const figures = await switchTab(page, label, view);
  const ready = view === 'skins' ? '[data-viewer="ready"], [data-viewer="error"]' : `main [data-view="${view}"]`;
  await page.waitForSelector(ready, { timeout: 30000 }).catch(() => {});
  await pause(300);
  return figures;
}

function windowMapped(display) {
  return new Promise((resolve) => {
    execFile('xwininfo', ['-display', display, '-name', 'Quarn Launcher'], (err, stdout) => resolve(!err && /Map State:\s+IsViewable/.test(stdout)));
  });
}

// The CPU of the launcher's tree while the stand-in game logs, with the window on the library
// and the console closed; then the lines the console shows once it is opened.
async function idleWhileGameRuns(page, proc, dataDir, game) {
  const run = runner(dataDir);
  const instanceId = addLoggingInstance(dataDir, game.jar, run, GAME_LINES_PER_SECOND);
  const accountId = run('list_accounts', {}).activeAccountId;
  await visit(page, 'Biblioteca', 'library');
  const javaPath = execFileSync('sh', ['-c', 'readlink -f "$(command -v java)"']).toString().trim();
  await page.evaluate(
    (config) => window.__QUARN_IPC__.invoke('launch_minecraft_instance', { config }),
    { instanceId, accountId, ramMb: 1024, javaPath },
  );
  // the virtual machine's start is over and the game logs steadily
  await pause(2000);
  const share = await cpuShare(proc.pid, LONG_IDLE_MS, isGame);
  await page.click('[aria-label="Abrir consola de Minecraft"]');
  await pause(1000);
  const shown = await page.evaluate(() => document.querySelectorAll('[data-console-log] .quarn-log-line').length);
  await page.click('[aria-label="Abrir consola de Minecraft"]');
  await page.evaluate((id) => window.__QUARN_IPC__.invoke('stop_minecraft_instance', { instanceId: id }), instanceId);
  await pause(1000);
  return { share, consoleLines: shown };
}

// The CPU of the tree while the skin studio's window is out of sight: unmapped by hand, then,
// with a window manager, minimised by the title bar's button.
async function idleOutOfSight(page, proc, display) {
  await visit(page, 'Estudio de Skins', 'skins');
  await pause(1000);
  const env = { ...process.env, DISPLAY: display };
  const window = execFileSync('xdotool', ['search', '--name', '^Quarn Launcher$'], { env }).toString().trim().split('\n')[0];
  execFileSync('xdotool', ['windowunmap', '--sync', window], { env });
  await pause(1000);
  const hidden = await cpuShare(proc.pid, LONG_IDLE_MS);
  execFileSync('xdotool', ['windowmap', '--sync', window], { env });
  await pause(1000);
  if (!has('openbox')) return { hidden, minimised: null };
  const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  try {
    await pause(1500);
    await page.click('[aria-label="Minimizar"]');
    await pause(1000);
    const minimised = await cpuShare(proc.pid, LONG_IDLE_MS);
    return { hidden, minimised };
  } finally {
    wm.kill('SIGTERM');
  }
}

async function oneRun(display, seed, kind, game) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'quarn-bench-'));
  cpSync(seed, home, { recursive: true });
  const engineFlags = option('engine-flags', '').split(' ').filter(Boolean);
  const { proc, port, exited, startedAt: start } = await startWindow(programs[kind], { display, home, engineFlags });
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
    if (detail) {
      const milestones = await page.evaluate(() => {
        const nav = performance.getEntriesByType('navigation')[0];
        const res = performance.getEntriesByType('resource').map((r) => `${r.name.split('/').pop()} ${Math.round(r.startTime)}-${Math.round(r.responseEnd)}`);
        const marks = performance.getEntriesByType('mark').map((m) => `${m.name} ${Math.round(m.startTime)}`);
        const paints = performance.getEntriesByType('paint').map((m) => `${m.name} ${Math.round(m.startTime)}`);
        return { request: Math.round(nav.requestStart), response: `${Math.round(nav.responseStart)}-${Math.round(nav.responseEnd)}`, domInteractive: Math.round(nav.domInteractive), domContentLoaded: Math.round(nav.domContentLoadedEventEnd), res, marks, paints };
      });
      console.log(`${kind}: ${JSON.stringify(milestones)}`);
    }
    const marks = await page.evaluate(() => ({
      origin: performance.timeOrigin,
      fcp: (performance.getEntriesByName('first-contentful-paint')[0] ?? performance.getEntriesByName('quarn-first-frame')[0]).startTime,
      settled: performance.getEntriesByName('quarn-settled')[0].startTime,
    }));
    await pause(SETTLE_MS);
    const loaded = treeMemory(proc.pid);
    const result = { visible: 0, page: marks.origin - start, fcp: marks.origin + marks.fcp - start, settled: marks.origin + marks.settled - start, loaded, visited: loaded, switches: [], idle: [] };
    if (kind === 'launcher') {
      // the system's reduced-motion preference, which the app follows: every switch is instantaneous
      if (args.includes('--reduced-motion')) await page.emulateMedia({ reducedMotion: 'reduce' });
      for (let round = 0; round < 2; round++) {
        for (const [label, view] of TABS) {
          result.switches.push({ view, first: round === 0, ...(await visit(page, label, view)) });
          if (round === 1 && idle) {
            await pause(1000);
            result.idle.push([view, await cpuShare(proc.pid, IDLE_MS)]);
          }
        }
      }
      await pause(SETTLE_MS);
      result.visited = treeMemory(proc.pid);
      if (idle) {
        result.game = await idleWhileGameRuns(page, proc, path.join(home, IDENTIFIER), game);
        Object.assign(result, await idleOutOfSight(page, proc, display));
      }
    }
    if (detail) console.log(`${kind} process memory (RSS/PSS MiB) loaded: ${loaded.each}; every view built: ${result.visited.each}`);
    await browser.close();
    result.visible = await visible;
    return result;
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
const percent = (share) => `${(share * 100).toFixed(1)} %`;
const verdict = (ok) => (ok ? 'met' : 'MISSED');

function describeRun(kind, r) {
  const slowest = r.switches.length ? `  slowest tab switch (ready) ${Math.max(...r.switches.map((s) => s.ready)).toFixed(0)} ms` : '';
  return (
    `${kind.padEnd(8)}: visible ${seconds(r.visible)}  page ${seconds(r.page)}  first contentful paint ${seconds(r.fcp)}  settled ${seconds(r.settled)}  ` +
    `memory loaded RSS ${mib(r.loaded.rss)} PSS ${mib(r.loaded.pss)} (${r.loaded.processes} processes), every view built RSS ${mib(r.visited.rss)} PSS ${mib(r.visited.pss)}${slowest}`
  );
}

// Start-up and memory: engine alone, launcher, the difference and its target.
function printAboveFloor(floors, launches) {
  const rows = [
    ['first contentful paint', (r) => r.fcp, seconds, TARGETS.fcp],
    ['settled', (r) => r.settled, seconds, TARGETS.settled],
    ['PSS 5 s after load', (r) => r.loaded.pss, mib, TARGETS.loadedPss],
    ['PSS with every view built', (r) => r.visited.pss, mib, TARGETS.visitedPss],
    ['RSS 5 s after load', (r) => r.loaded.rss, mib, null],
    ['visible', (r) => r.visible, seconds, null],
  ];
  console.log(`\nmedians of ${runs} runs          engine alone   launcher   above the floor   target`);
  for (const [name, pick, unit, target] of rows) {
    const floor = median(floors.map(pick));
    const own = median(launches.map(pick));
    const above = own - floor;
    const aboveText = unit === seconds ? `+${(above / 1000).toFixed(2)} s` : `+${above.toFixed(0)} MiB`;
    const targetText = target === null ? '' : unit === seconds ? `<= +${(target / 1000).toFixed(2)} s  ${verdict(above <= target)}` : `<= +${target} MiB  ${verdict(above <= target)}`;
    console.log(`${name.padEnd(28)} ${unit(floor).padStart(10)}   ${unit(own).padStart(8)}   ${aboveText.padStart(15)}   ${targetText}`);
  }
}

function printSwitches(launches) {
  const all = launches.flatMap((r) => r.switches);
  const spread = (list) => `${median(list).toFixed(0)} ms (worst ${Math.max(...list).toFixed(0)})`;
  console.log('\ntab switches, new view ready (median)   first visit (target < 100 ms)   again (target < 60 ms)   shown: first, again');
  for (const [, view] of TABS) {
    const pick = (first, key) => all.filter((s) => s.view === view && s.first === first).map((s) => s[key]);
    const first = pick(true, 'ready');
    const again = pick(false, 'ready');
    console.log(
      `  ${view.padEnd(11)} ${spread(first).padStart(34)} ${verdict(median(first) < TARGETS.firstVisit).padEnd(6)}  ${spread(again).padStart(18)} ${verdict(median(again) < TARGETS.revisit).padEnd(6)}  ` +
        `${median(pick(true, 'shown')).toFixed(0)} ms, ${median(pick(false, 'shown')).toFixed(0)} ms`,
    );
  }
}

function printIdle(launches) {
  console.log('\nCPU at rest, share of one core for the whole process tree (median, worst)');
  const line = (name, shares, target) => {
    const totals = shares.filter(Boolean).map((s) => s.total);
    if (!totals.length) return console.log(`  ${name.padEnd(34)} not measured`);
    const byType = Object.keys(shares[0]).filter((t) => t !== 'total').map((t) => `${t} ${percent(median(shares.map((s) => s[t] ?? 0)))}`);
    console.log(`  ${name.padEnd(34)} ${percent(median(totals)).padStart(8)} (${percent(Math.max(...totals))})  target <= ${percent(target)} ${verdict(median(totals) <= target)}   ${byType.join(', ')}`);
  };
  for (const [, view] of TABS) {
    line(`view ${view}`, launches.map((r) => r.idle.find(([v]) => v === view)?.[1]), view === 'skins' ? TARGETS.idleSkins : TARGETS.idleView);
  }
  line('skins, window unmapped (hidden)', launches.map((r) => r.hidden), TARGETS.idleHidden);
  if (launches.some((r) => r.minimised)) line('skins, window minimised', launches.map((r) => r.minimised), TARGETS.idleHidden);
  else console.log('  skins, window minimised             not measured: needs openbox as the window manager');
  line(`library, a game logging ${GAME_LINES_PER_SECOND}/s`, launches.map((r) => r.game.share), TARGETS.idleGame);
  console.log(`  console lines shown once opened while the game logs: ${launches.map((r) => r.game.consoleLines).join(', ')}`);
}

for (const tool of [...Object.values(programs), invoke]) if (!existsSync(tool)) throw new Error(`${tool} is missing: run scripts/build first`);
const missing = ['xwininfo', 'xdotool', ...(idle ? ['javac', 'jar', 'java'] : [])].filter((t) => !has(t));
if (missing.length) throw new Error(`the benchmark needs ${missing.join(', ')}`);
const x = await startXvfb();
const seed = seedDataHome();
const game = idle ? buildStandInGame(sourceDir) : null;
try {
  const floors = [];
  const launches = [];
  for (let i = 0; i < runs; i++) {
    const floor = await oneRun(x.display, seed, 'floor', game);
    floors.push(floor);
    console.log(`run ${String(i + 1).padStart(2)} ${describeRun('engine', floor)}`);
    if (floorOnly) continue;
    const own = await oneRun(x.display, seed, 'launcher', game);
    launches.push(own);
    console.log(`run ${String(i + 1).padStart(2)} ${describeRun('launcher', own)}`);
    for (const [view, share] of own.idle) console.log(`       idle on ${view.padEnd(11)}: ${percent(share.total)}`);
    if (own.game) console.log(`       a game logging: ${percent(own.game.share.total)}; hidden: ${percent(own.hidden.total)}; minimised: ${own.minimised ? percent(own.minimised.total) : '-'}`);
  }
  if (floorOnly) {
    console.log(`median of ${runs}: visible ${seconds(median(floors.map((r) => r.visible)))}  first contentful paint ${seconds(median(floors.map((r) => r.fcp)))}  settled ${seconds(median(floors.map((r) => r.settled)))}  PSS ${mib(median(floors.map((r) => r.loaded.pss)))}`);
  } else {
    printAboveFloor(floors, launches);
    printSwitches(launches);
    if (idle) printIdle(launches);
  }
  console.log(`\nload of the machine at the end: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')} (${os.cpus().length} cores)`);
} finally {
  await x.stop();
  rmSync(seed, { recursive: true, force: true });
  game?.remove();
}
