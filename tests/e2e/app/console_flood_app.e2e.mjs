// The console under a flood of long lines in the real window: with the console open, the stand-in
// game writes 5,000 lines of 7,000 bytes as fast as it can, then one short line. The page keeps running meanwhile (its
// timers fire and a command to the shell answers), the console then holds exactly the newest 500
// lines, whole and in order, and its "Detener" stops the game.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { sourceDir, startApp, tempDataHome, until } from '../lib/app.mjs';
import { consoleLinesByScrolling, readProbes, startProbes } from '../lib/responsiveness.mjs';
import { buildStandInGame, installStandInVersion, standInInstance } from '../lib/stand_in_game.mjs';
import { hasCommand as has } from '../lib/host_tools.mjs';

const skip = ['javac', 'jar', 'java'].every(has) ? false : 'no JDK (javac, jar, java) for the stand-in game';

const IDENTIFIER = 'zad.ezozeveradevo.rar';
const LINES = 5000;
const BYTES = 7000;
// Far above what a page that keeps up shows (tens of milliseconds), far below the seconds a
// page that lays out every line of every batch again stays frozen.
const FROZEN_MS = 2000;

// Line n of the stand-in game's flood (floodLine in FakeGame.java).
function floodLine(n, bytes) {
  let line = `[Render thread/INFO]: flood ${n} `;
  for (let i = 0; line.length < bytes; i++) line += `palabra${i % 10} `;
  return line.slice(0, bytes);
}

let app;
let page;
let game;
const ipc = (command, args = {}) => page.evaluate(([c, a]) => window.__QUARN_IPC__.invoke(c, a), [command, args]);

describe('the console under a flood', { skip }, () => {
  before(async () => {
    game = buildStandInGame(sourceDir);
    const dataHome = tempDataHome();
    app = await startApp({ dataHome });
    page = app.page;
    await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 30000 });
    await ipc('create_offline_account', { username: 'Quarnauta' });
    const dataDir = path.join(dataHome, IDENTIFIER);
    installStandInVersion(dataDir, game.jar);
    const javaPath = execFileSync('sh', ['-c', 'readlink -f "$(command -v java)"']).toString().trim();
    const flood = `-Dfake.mode=flood -Dfake.lines=${LINES} -Dfake.bytes=${BYTES}`;
    const { id } = await ipc('create_instance', standInInstance('Diluvio', flood, javaPath));
    // the version is in place as an installation leaves it
    const record = path.join(dataDir, 'instances', id, 'instance.json');
    writeFileSync(record, JSON.stringify({ ...JSON.parse(readFileSync(record, 'utf8')), installed: true }));
    await page.reload();
    await page.waitForSelector('[data-capsule] button:has-text("Jugar")', { timeout: 30000 });
  });

  after(async () => {
    await app?.stop();
    game?.remove();
  });

  test('the page keeps answering, the console shows the newest 500 lines whole and in order, and "Detener" stops the game', async () => {
    await page.click('[aria-label="Abrir consola de Minecraft"]');
    await page.waitForSelector('[data-console-log]');
    await startProbes(page);
    await page.click('[data-capsule] button:has-text("Jugar")');
    const END = 'fake-game flooded';
    await until(() => page.evaluate((text) => [...document.querySelectorAll('[data-console-log] .quarn-log-line')].some((r) => r.textContent === text), END), {
      timeoutMs: 180000,
      what: 'the line after the flood in the console',
    });
    const { lags, trips } = await readProbes(page);
    const worstLag = Math.max(...lags);
    const worstTrip = Math.max(...trips);
    assert.ok(worstLag < FROZEN_MS, `the page's timer fired up to ${worstLag.toFixed(0)} ms late while the game flooded`);
    assert.ok(worstTrip < FROZEN_MS, `a command took up to ${worstTrip.toFixed(0)} ms to answer while the game flooded`);

    const shown = await consoleLinesByScrolling(page);
    const expected = [...Array.from({ length: 499 }, (_, i) => floodLine(LINES - 498 + i, BYTES)), END];
    assert.equal(shown.length, expected.length, `${shown.length} lines shown`);
    shown.forEach((line, i) => assert.ok(line === expected[i], `line ${i + 1} of the console is "${line.slice(0, 40)}…", not "${expected[i].slice(0, 40)}…"`));

    await page.click('[data-running-strip] button:has-text("Detener")');
    await page.waitForSelector('[data-running-strip]', { state: 'detached', timeout: 30000 });
  });
});
