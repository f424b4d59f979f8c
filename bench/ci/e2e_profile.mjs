#!/usr/bin/env node
// Runs CTest's e2e label (or whatever CTest arguments follow --) and prints, per test, its wall
// time and the CPU seconds of its process tree split by kind: the Node test runner, Chromium's
// browser, renderer, GPU and utility processes, the launcher (and its web engine) and the X
// server. It samples /proc a few times a second, so a process that lives less than one sample
// is missed and each process loses at most one sample of its last CPU time. A figure, not a check.
//
//   bench/ci/e2e_profile.mjs [--interval 0.25] [--out FILE.json] [-- ctest arguments]
//
// Run it where CI would, e.g. `taskset -c 6,7 scripts/with-keyring node bench/ci/e2e_profile.mjs`;
// without ctest arguments it runs `ctest --test-dir build -L ^e2e$ -j 2`.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const checkout = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const argv = process.argv.slice(2);
let interval = 0.25;
let out = null;
let ctestArgs = ['--test-dir', path.join(checkout, 'build'), '-L', '^e2e$', '-j', '2'];
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--interval') interval = Number(argv[++i]);
  else if (argv[i] === '--out') out = argv[++i];
  else if (argv[i] === '--') {
    ctestArgs = argv.slice(i + 1);
    break;
  } else {
    console.error('usage: bench/ci/e2e_profile.mjs [--interval S] [--out FILE] [-- ctest arguments]');
    process.exit(2);
  }
}

const ticks = 100; // USER_HZ on Linux
const readOr = (file, fallback) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return fallback;
  }
};

function snapshot() {
  const procs = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readOr(`/proc/${entry}/stat`, null);
    if (!stat) continue;
    const close = stat.lastIndexOf(')');
    const fields = stat.slice(close + 2).split(' ');
    procs.set(Number(entry), {
      ppid: Number(fields[1]),
      cpu: (Number(fields[11]) + Number(fields[12])) / ticks,
      start: Number(fields[19]),
      // Chromium rewrites its command line into one string of words
      cmd: readOr(`/proc/${entry}/cmdline`, '').split(/[\0 ]/).filter(Boolean),
    });
  }
  return procs;
}

function kindOf(cmd) {
  const exe = path.basename(cmd[0] ?? '');
  const type = cmd.find((a) => a.startsWith('--type='))?.slice(7);
  if (exe === 'node' || exe.startsWith('node')) return 'node';
  if (exe.includes('chrom')) return { undefined: 'chromium-browser', renderer: 'chromium-renderer', 'gpu-process': 'chromium-gpu', utility: 'chromium-utility', zygote: 'chromium-zygote' }[type] ?? 'other';
  if (exe === 'QtWebEngineProcess') return type === 'gpu-process' ? 'qtwe-gpu' : 'qtwe-renderer';
  if (exe.startsWith('quarn')) return 'launcher';
  if (exe === 'Xvfb' || exe === 'xvfb-run') return 'xvfb';
  return 'other';
}

// The test a process belongs to: the first ancestor whose parent is ctest.
const ctest = spawn('ctest', ctestArgs, { stdio: ['ignore', 'pipe', 'inherit'] });
const started = Date.now();
const tests = new Map(); // root pid -> { name, start, end, perPid: Map(key -> {kind, cpu}) }
const nameOf = (cmd) => {
  const spec = cmd.find((a) => a.endsWith('.e2e.mjs'));
  if (spec) return path.basename(spec, '.e2e.mjs');
  return path.basename(cmd[0] ?? '?');
};
let output = '';
ctest.stdout.on('data', (d) => {
  output += d;
  process.stdout.write(d);
});

function sample() {
  const procs = snapshot();
  const now = (Date.now() - started) / 1000;
  const seen = new Set();
  for (const [pid, p] of procs) {
    let cur = pid;
    let guard = 0;
    while (cur && procs.get(cur)?.ppid !== ctest.pid && guard++ < 64) cur = procs.get(cur)?.ppid;
    if (!cur || procs.get(cur)?.ppid !== ctest.pid) continue;
    let t = tests.get(cur);
    if (!t) {
      t = { name: nameOf(procs.get(cur).cmd), env: readOr(`/proc/${cur}/environ`, ''), start: now, end: now, perPid: new Map() };
      const theme = /QUARN_THEMES=(\w+)/.exec(t.env);
      if (theme) t.name += `_${theme[1]}`;
      delete t.env;
      tests.set(cur, t);
    }
    seen.add(cur);
    t.end = now;
    // An exited process not yet reaped has an empty command line: it keeps the kind it had.
    const key = `${pid}:${p.start}`;
    const kind = p.cmd.length ? kindOf(p.cmd) : (t.perPid.get(key)?.kind ?? 'other');
    t.perPid.set(key, { kind, cpu: p.cpu });
  }
}

const timer = setInterval(sample, interval * 1000);
const load = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');
const loadBefore = load();
ctest.on('exit', (code) => {
  clearInterval(timer);
  const wall = (Date.now() - started) / 1000;
  // CTest's own figure of each test's wall time is more exact than the samples.
  const ctestTimes = new Map();
  for (const m of output.matchAll(/Test\s+#\d+:\s+(\S+)\s+\.+.*?\s([\d.]+) sec/g)) ctestTimes.set(m[1].replace(/^e2e_/, ''), Number(m[2]));
  const kinds = ['node', 'chromium-browser', 'chromium-renderer', 'chromium-gpu', 'chromium-utility', 'chromium-zygote', 'launcher', 'qtwe-renderer', 'qtwe-gpu', 'xvfb', 'other'];
  const rows = [];
  for (const t of tests.values()) {
    const byKind = Object.fromEntries(kinds.map((k) => [k, 0]));
    for (const p of t.perPid.values()) byKind[p.kind in byKind ? p.kind : 'other'] += p.cpu;
    const cpu = Object.values(byKind).reduce((a, b) => a + b, 0);
    const name = t.name.replace(/^e2e_/, '');
    rows.push({ name, wall: ctestTimes.get(name) ?? t.end - t.start, cpu, byKind });
  }
  rows.sort((a, b) => b.wall - a.wall);
  const used = kinds.filter((k) => rows.some((r) => r.byKind[k] >= 0.05));
  const short = (k) => k.replace('chromium-', 'cr-').replace('renderer', 'rend').replace('browser', 'brow').replace('utility', 'util').replace('zygote', 'zyg');
  const pad = (s, n) => String(s).padStart(n);
  console.log(`\ne2e profile: ctest ${ctestArgs.join(' ')}; on ${os.availableParallelism()} cores`);
  console.log(`load before ${loadBefore}, after ${load()}; wall ${wall.toFixed(1)} s, exit ${code}`);
  console.log(`${'test'.padEnd(26)}${pad('wall s', 8)}${pad('cpu s', 8)}${used.map((k) => pad(short(k), 10)).join('')}`);
  const total = { wall: 0, cpu: 0, byKind: Object.fromEntries(kinds.map((k) => [k, 0])) };
  for (const r of rows) {
    total.wall += r.wall;
    total.cpu += r.cpu;
    for (const k of kinds) total.byKind[k] += r.byKind[k];
    console.log(`${r.name.padEnd(26)}${pad(r.wall.toFixed(1), 8)}${pad(r.cpu.toFixed(1), 8)}${used.map((k) => pad(r.byKind[k].toFixed(1), 10)).join('')}`);
  }
  console.log(`${'sum'.padEnd(26)}${pad(total.wall.toFixed(1), 8)}${pad(total.cpu.toFixed(1), 8)}${used.map((k) => pad(total.byKind[k].toFixed(1), 10)).join('')}`);
  if (out) writeFileSync(out, JSON.stringify({ ctestArgs, loadBefore, loadAfter: load(), wall, exit: code, rows }, null, 1));
  process.exit(code ?? 1);
});
