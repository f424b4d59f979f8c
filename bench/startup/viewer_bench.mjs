#!/usr/bin/env node
// Memory of the screenshot viewer in the real window under Xvfb. One instance holds 60 generated
// 1920x1080 PNG screenshots (some 2.5 MB each, like the game's); the benchmark opens the gallery,
// lets the window settle, opens the viewer on the newest picture and steps through all of them
// with the right arrow key, each step once its full picture is shown, then closes the viewer.
// It prints the PSS of the whole process tree (the launcher and every web engine process under
// it): before the viewer opened, its peak while stepping and 10 s after the viewer closed, and
// the most full pictures the page held at once (the viewer's own count).
//
//   node bench/startup/viewer_bench.mjs [--pictures 60] [--runs 1] [--build build] [--detail]
// --detail also prints each process's RSS/PSS (MiB) by its engine process type at the three moments.
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { encodePng } from '../../tests/e2e/lib/png.mjs';
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';
import { treeMemory } from './lib/process_tree.mjs';
import { IDENTIFIER, connect, pause, runner, sourceDir, startWindow } from './lib/window.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : fallback;
};
const pictures = Number(option('pictures', 60));
const runs = Number(option('runs', 1));
const detail = args.includes('--detail');
const buildDir = path.resolve(sourceDir, option('build', 'build'));
const launcher = path.join(buildDir, 'quarn-launcher');
const invoke = path.join(buildDir, 'tools', 'quarn-invoke');
const SETTLE_MS = 8000; // past the launcher's own return of freed memory after start-up
const AFTER_CLOSE_MS = 10000;
const TARGET_ABOVE_BEFORE = 100; // MiB, 10 s after the viewer closed

// A landscape-like picture: sky, hills and noise that no two pictures share, so that it codes to
// a few megabytes as a game's screenshot does.
function screenshot(width, height, seed) {
  const rgba = Buffer.alloc(width * height * 4);
  let state = seed * 2654435761 || 1;
  for (let y = 0; y < height; y++) {
    const horizon = height * (0.55 + 0.1 * Math.sin((y + seed * 37) / 90));
    for (let x = 0; x < width; x++) {
      state ^= state << 13;
      state ^= state >>> 17;
      state ^= state << 5;
      const noise = state & 31;
      const o = (y * width + x) * 4;
      const ground = y > horizon + 40 * Math.sin((x + seed * 53) / 120);
      rgba[o] = (ground ? 70 : 110) + noise;
      rgba[o + 1] = (ground ? 130 : 160) + noise;
      rgba[o + 2] = (ground ? 50 : 230) - noise;
      rgba[o + 3] = 255;
    }
  }
  return encodePng(width, height, rgba);
}

// A data folder with one instance and its screenshots, made by the real command and by hand.
function seedDataHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'quarn-viewer-bench-'));
  const dataDir = path.join(home, IDENTIFIER);
  const run = runner(invoke, dataDir);
  run('create_offline_account', { username: 'Quarnauta' });
  const created = run('create_instance', {
    payload: { name: 'Supervivencia', icon: 'block:grass', customIconPath: null, version: '1.21.4', loader: 'Vanilla', loaderVersion: null, memoryMb: null, javaPath: null, jvmArgs: null },
  });
  const folder = path.join(dataDir, 'instances', created.instance?.id ?? created.id, 'screenshots');
  mkdirSync(folder, { recursive: true });
  const newest = Date.now() / 1000;
  let bytes = 0;
  const names = [];
  for (let i = 0; i < pictures; i++) {
    // newest first, as the gallery sorts them
    names.push(`2025-06-01_${String(23 - Math.floor(i / 60)).padStart(2, '0')}.${String(59 - (i % 60)).padStart(2, '0')}.00.png`);
    const file = path.join(folder, names[i]);
    const png = screenshot(1920, 1080, i + 1);
    bytes += png.length;
    writeFileSync(file, png);
    utimesSync(file, newest - i * 60, newest - i * 60);
  }
  return { home, names, averageMiB: bytes / pictures / 1048576 };
}

// The viewer's count of the full pictures it holds, or null where it keeps none.
const held = (page) => page.evaluate(() => {
  const v = document.querySelector('[data-viewer-layer]')?.getAttribute('data-held-pictures');
  return v === null || v === undefined ? null : Number(v);
});

// Waits until the viewer shows the full picture of `fileName`, decoded and painted.
async function fullShown(page, fileName) {
  await page.waitForFunction(
    (name) => {
      const img = document.querySelector('[data-viewer-picture="full"]');
      return document.querySelector('[data-viewer-layer] h2')?.textContent === name && img?.complete && img.naturalWidth > 0;
    },
    fileName,
    { timeout: 30000, polling: 20 },
  );
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function oneRun(display, { home: seed, names }) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'quarn-viewer-run-'));
  cpSync(seed, home, { recursive: true, preserveTimestamps: true });
  const { proc, port, exited } = await startWindow(launcher, { display, home });
  // keys go through the X server, as a user's do, so the launcher sees them (it hands freed memory
  // back 5 s after the user's last input)
  const key = (name) => execFileSync('xdotool', ['search', '--name', '^Quarn Launcher$', 'windowfocus', '--sync', 'key', '--clearmodifiers', name], { env: { ...process.env, DISPLAY: display } });
  try {
    const { browser, page } = await connect(port, proc);
    await page.waitForFunction(() => performance.getEntriesByName('quarn-settled').length > 0, null, { timeout: 30000, polling: 50 });
    await page.click('nav [aria-label="Capturas"]');
    await page.waitForSelector(`[data-shot$="::${names[0]}"]`, { timeout: 60000 });
    await pause(SETTLE_MS);
    const before = treeMemory(proc.pid);

    await page.click(`[data-shot$="::${names[0]}"] button[aria-label^="Ver "]`);
    let peak = treeMemory(proc.pid);
    let mostHeld = null;
    const started = performance.now();
    for (let i = 0; i < pictures; i++) {
      await fullShown(page, names[i]);
      const now = treeMemory(proc.pid);
      if (now.pss > peak.pss) peak = now;
      const count = await held(page);
      if (count !== null) mostHeld = Math.max(mostHeld ?? 0, count);
      if (i < pictures - 1) key('Right');
    }
    const stepping = (performance.now() - started) / pictures;
    const last = await page.textContent('[data-viewer-layer] h2');
    key('Escape');
    await page.waitForSelector('[data-viewer-layer]', { state: 'detached', timeout: 10000 });
    await pause(AFTER_CLOSE_MS);
    const after = treeMemory(proc.pid);
    await browser.close();
    return { before, peak, after, mostHeld, stepping, reachedLast: last };
  } finally {
    if (proc.exitCode === null) proc.kill('SIGKILL');
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
}

for (const tool of [launcher, invoke]) if (!existsSync(tool)) throw new Error(`${tool} is missing: run scripts/build first`);
const x = await startXvfb();
const seed = seedDataHome();
const mib = (m) => `${m.toFixed(0)} MiB`;
try {
  console.log(`${pictures} screenshots of 1920x1080, ${seed.averageMiB.toFixed(2)} MiB each on disk`);
  for (let r = 0; r < runs; r++) {
    const { before, peak, after, mostHeld, stepping, reachedLast } = await oneRun(x.display, seed);
    const above = after.pss - before.pss;
    console.log(
      `run ${r + 1}: PSS before the viewer ${mib(before.pss)}, peak while stepping ${mib(peak.pss)} (+${(peak.pss - before.pss).toFixed(0)}), ` +
        `10 s after it closed ${mib(after.pss)} (+${above.toFixed(0)}; target <= +${TARGET_ABOVE_BEFORE} MiB ${above <= TARGET_ABOVE_BEFORE ? 'met' : 'MISSED'}); ` +
        `full pictures held at most ${mostHeld ?? 'not counted'} (target 3: the one shown and its neighbours); ${stepping.toFixed(0)} ms a step; last shown ${reachedLast}`,
    );
    if (detail) {
      console.log(`  before: ${before.each}`);
      console.log(`  peak:   ${peak.each}`);
      console.log(`  after:  ${after.each}`);
    }
  }
} finally {
  await x.stop();
  rmSync(seed.home, { recursive: true, force: true });
}
