// View tests of the built front end (ui/dist) in Debian's Chromium: a loopback static
// server with the app's content security policy, a mock of the shell's bridge with the
// same shape as the real one, and every request off the loopback host refused.
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { existsSync, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { recordToasts } from '../lib/toasts.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '../../..');
export const distDir = path.join(sourceDir, 'ui', 'dist');
const require = createRequire(path.join(sourceDir, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https: blob:; " +
  "connect-src 'self'; object-src 'none'; base-uri 'none'";

// The page's inline scripts are admitted by their hashes, as the shell serves the page.
function policyFor(html) {
  const hashes = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => `'sha256-${createHash('sha256').update(m[1]).digest('base64')}'`);
  return CSP.replace("script-src 'self'", ["script-src 'self'", ...hashes].join(' '));
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.png': 'image/png' };

function startStaticServer() {
  return new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      const url = new URL(req.url, 'http://127.0.0.1');
      let file = path.normalize(path.join(distDir, decodeURIComponent(url.pathname)));
      if (!file.startsWith(distDir) || !existsSync(file) || url.pathname === '/') file = path.join(distDir, 'index.html');
      const ext = path.extname(file);
      const headers = { 'content-type': TYPES[ext] ?? 'application/octet-stream' };
      const body = readFileSync(file);
      if (ext === '.html') headers['content-security-policy'] = policyFor(body.toString('utf8'));
      res.writeHead(200, headers);
      res.end(body);
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Runs in the page before any of its scripts, on every load. The test's configuration
// travels in the query string: `responses` maps a command to { ok: value } or
// { err: text } or { defer: true } (settled later by the test); `storage` holds the
// local-storage entries the page starts with.
function installMockBridge() {
  const config = JSON.parse(new URLSearchParams(location.search).get('cfg') ?? '{}');
  try {
    localStorage.clear();
    for (const [k, v] of Object.entries(config.storage ?? {})) localStorage.setItem(k, v);
  } catch {
    // a page without storage access keeps the defaults
  }
  const listeners = new Map();
  const mock = {
    calls: [],
    responses: Object.assign(
      {
        'plugin:window|is_maximized': { ok: false },
        'plugin:window|minimize': { ok: null },
        'plugin:window|toggle_maximize': { ok: null },
        'plugin:window|close': { ok: null },
      },
      config.responses,
    ),
    deferred: [],
    emit(event, payload) {
      for (const h of Array.from(listeners.get(event) ?? [])) h(payload);
    },
    listenerCount(event) {
      return (listeners.get(event) ?? new Set()).size;
    },
    settle(command, outcome) {
      const i = mock.deferred.findIndex((d) => d.command === command);
      if (i < 0) throw new Error(`no deferred call of ${command}`);
      const [d] = mock.deferred.splice(i, 1);
      if ('err' in outcome) d.reject(outcome.err);
      else d.resolve(outcome.ok);
    },
  };
  window.__mock = mock;
  const bridge = {
    invoke(command, args) {
      mock.calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) });
      // an answer for these exact arguments ("command {json}") goes before the command's own
      const r = mock.responses[`${command} ${JSON.stringify(args ?? {})}`] ?? mock.responses[command];
      if (r === undefined) return Promise.reject(`El comando ${command} aún no está disponible en esta versión.`);
      if (r.defer) return new Promise((resolve, reject) => mock.deferred.push({ command, resolve, reject }));
      if ('err' in r) return Promise.reject(r.err);
      return Promise.resolve(JSON.parse(JSON.stringify(r.ok)));
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (p) => handler(p);
      set.add(entry);
      return Promise.resolve(() => set.delete(entry));
    },
  };
  if (config.outsideShell) return;
  Object.defineProperty(window, '__QUARN_IPC__', { value: Object.freeze(bridge), configurable: false, writable: false });
}

// Runs in the page before any of its scripts. The toast hides itself after 4.5 s of the page's
// clock; on a busy machine a spec's round trips take that long, and the toast it meant to look at
// or close was gone. So the specs hold that clock: a timer of exactly the toast's 4.5 s runs only
// when the spec says (`expireToast`), unless the spec asks for the real one (`realToastTimer`,
// for the test of the toast's own time). Every other timer runs as usual.
function holdToastTimer() {
  const config = JSON.parse(new URLSearchParams(location.search).get('cfg') ?? '{}');
  if (config.realToastTimer) return;
  const TOAST_MS = 4500;
  const held = new Map();
  const setTimer = window.setTimeout.bind(window);
  const clearTimer = window.clearTimeout.bind(window);
  let next = 1_000_000_000;
  window.setTimeout = (handler, ms, ...args) => {
    if (ms !== TOAST_MS || typeof handler !== 'function') return setTimer(handler, ms, ...args);
    const id = next++;
    held.set(id, () => handler(...args));
    return id;
  };
  window.clearTimeout = (id) => {
    if (!held.delete(id)) clearTimer(id);
  };
  window.__expireToast = () => {
    const due = [...held.values()];
    held.clear();
    due.forEach((run) => run());
  };
}

// Runs in the page before any of its scripts. This browser composes the window in software,
// and under the app's blurred surfaces every repaint composes the whole window again: one
// spinning icon kept a core busy, and the blinking caret of an open dialog half of one, which
// starved the other tests running beside it. Endless animations (spinners, pings, pulsing
// placeholders) stand still and the caret is not drawn; no check looks at either, and
// screenshots hide the caret anyway.
function holdStill() {
  const style = document.createElement('style');
  style.textContent =
    '*, *::before, *::after { caret-color: transparent !important; } ' +
    '.animate-spin, .animate-ping, .animate-pulse { animation-play-state: paused !important; }';
  const add = () => document.documentElement.appendChild(style);
  if (document.documentElement) add();
  else document.addEventListener('DOMContentLoaded', add, { once: true });
}

export const blockedRequests = [];

// One browser, context and page for a whole spec file: opening a fresh page costs more
// than a navigation, and each navigation starts the app afresh with its own mock.
let shared = null;

async function sharedPage() {
  if (!shared) {
    const server = await startStaticServer();
    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
    });
    const context = await browser.newContext({ viewport: { width: 1360, height: 860 }, permissions: ['clipboard-read', 'clipboard-write'] });
    await context.route('**/*', (route) => {
      const u = new URL(route.request().url());
      if (u.hostname === '127.0.0.1' || u.hostname === 'localhost' || u.protocol === 'data:' || u.protocol === 'blob:') return route.continue();
      blockedRequests.push(u.href);
      return route.abort();
    });
    await context.addInitScript(installMockBridge);
    await context.addInitScript(holdToastTimer);
    await context.addInitScript(recordToasts);
    await context.addInitScript(holdStill);
    // a wait that only a hang would reach: a busy machine's cold start may take a good part of a minute
    context.setDefaultTimeout(120000);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    shared = { server, browser, context, page, errors, url: `http://127.0.0.1:${server.address().port}/` };
  }
  return shared;
}

export async function closeHarness() {
  if (!shared) return;
  await shared.browser.close();
  shared.server.close();
  shared = null;
}

/**
 * Loads the app with a mock bridge. Options: responses (by command, or by command and exact
 * arguments as "command {json}"), storage (local-storage entries set before the page runs),
 * outsideShell, colorScheme, reducedMotion, realToastTimer (the toast hides itself after its
 * 4.5 s; otherwise it stays until replaced, closed or `expireToast()`).
 * Resolves with { page, errors, calls(), emit(), settle(), setResponse(), expireToast(), close() }.
 */
export async function openApp({ responses = {}, storage = {}, outsideShell = false, colorScheme = 'dark', reducedMotion = 'no-preference', realToastTimer = false } = {}) {
  const { page, url, errors } = await sharedPage();
  errors.length = 0;
  await page.emulateMedia({ colorScheme, reducedMotion });
  const cfg = {
    responses,
    outsideShell,
    realToastTimer,
    storage: Object.fromEntries(Object.entries(storage).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)])),
  };
  await page.goto(`${url}?cfg=${encodeURIComponent(JSON.stringify(cfg))}`);
  await page.waitForSelector('#quarn-app');
  return {
    page,
    errors,
    calls: (command) => page.evaluate((c) => window.__mock.calls.filter((x) => !c || x.command === c), command),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__mock.emit(e, p), [event, payload]),
    settle: (command, outcome) => page.evaluate(([c, o]) => window.__mock.settle(c, o), [command, outcome]),
    setResponse: (command, outcome) => page.evaluate(([c, o]) => { window.__mock.responses[c] = o; }, [command, outcome]),
    expireToast: () => page.evaluate(() => window.__expireToast?.()),
    // the page stays for the next test; an unexpected script error fails this one
    close: async () => {
      await page.goto('about:blank');
      if (errors.length) throw errors[0];
    },
  };
}

/**
 * Resolves once the page is at rest: two frames drawn after the call and no finite animation
 * still running. Whatever the page had queued before (answers, events, state updates, enter
 * and exit transitions) has then shown its effect, so a check that something did NOT happen
 * can follow without a guessed delay.
 */
export function settled(page) {
  return page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const running = () =>
      document
        .getAnimations()
        .some((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);
    do {
      await frame();
      await frame();
    } while (running());
  });
}

/**
 * Resolves once the start-up data is on screen: the app version, and the accounts and the
 * instances (the page marks "quarn-settled" once both have answered), with the page at rest.
 * The version alone comes on its own answer, which may be drawn before the others.
 */
export async function startedUp(page) {
  await page.waitForSelector('#app-version[data-ready="true"]');
  await page.waitForFunction(() => performance.getEntriesByName('quarn-settled').length === 1);
  await settled(page);
}

// ---- fixtures -------------------------------------------------------------------------

let counter = 0;
export function instance(fields = {}) {
  counter++;
  const id = fields.id ?? `00000000-0000-4000-8000-${String(counter).padStart(12, '0')}`;
  return {
    id,
    name: `Mundo ${counter}`,
    icon: 'block:grass',
    iconDataUrl: null,
    version: '1.21.4',
    loader: 'Fabric',
    loaderVersion: null,
    createdAt: 1_700_000_000_000 + counter * 1000,
    lastPlayed: null,
    memoryMb: null,
    javaPath: null,
    jvmArgs: null,
    installed: true,
    ...fields,
  };
}

export const offlineAccount = { id: 'acc-offline', username: 'Alex_01', kind: 'offline', createdAt: 1 };
export const msAccount = { id: 'acc-ms', username: 'NotchFan', kind: 'microsoft', createdAt: 2 };

/** Answers of the start-up calls for a populated launcher. */
export function startupResponses({ instances = [], accounts = [offlineAccount], active = accounts[0]?.id ?? null, running = [], java = { hasAnyJava: true, hasJava17: true, hasJava21: true, recommendedMissingMajor: null, installations: [] } } = {}) {
  return {
    get_app_version: { ok: '0.2.0' },
    list_accounts: { ok: { activeAccountId: active, accounts } },
    list_instances: { ok: instances },
    get_running_instances: { ok: running },
    detect_java_installations: { ok: java },
    get_account_local_skin: { ok: null },
  };
}
