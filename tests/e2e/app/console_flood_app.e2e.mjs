// The console under a flood of long lines in the real window: with the console open, the stand-in
// game writes 5,000 lines of 7,000 bytes as fast as it can, then one short line. The page keeps
// running meanwhile (its timers fire and a command to the shell answers) with only the lines in
// view laid out, its "Detener" then stops the game, and the console holds exactly the newest 500
// lines, whole and in order.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { sourceDir, startApp, tempDataHome, until } from '../lib/app.mjs';
import { consoleLinesByScrolling, percentile, readProbes, spread, startProbes } from '../lib/responsiveness.mjs';
import { buildStandInGame, installStandInVersion, standInInstance } from '../lib/stand_in_game.mjs';
import { hasCommand as has } from '../lib/host_tools.mjs';

const skip = ['javac', 'jar', 'java'].every(has) ? false : 'no JDK (javac, jar, java) for the stand-in game';

const IDENTIFIER = 'zad.ezozeveradevo.rar';
const LINES = 5000;
const BYTES = 7000;
// Judged by figures load does not move. The console lays out only the lines in view (13 or 14 of
// these long ones, on busy cores too); laying out every held line again puts all 500 in the page
// and froze it for seconds, but a busy machine's own stalls come near that, so the worst lateness
// and round trip are printed, not judged.
const MOST_LINES_IN_PAGE = 100;
// The page's timer is late by tens of milliseconds at the 95th percentile (160 ms on two cores
// beside four busy loops and three other specs), a command's round trip takes milliseconds at the
// median: a page frozen through a twentieth of the flood, or a shell through half of it, exceeds
// these by far. The round trips' 95th percentile follows the load (the shell's main thread
// carries the flood's lines: 2.8 s there), so it is not judged.
const FROZEN_P95_LATENESS_MS = 5000;
const FROZEN_MEDIAN_TRIP_MS = 2000;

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

  test('the page keeps answering, "Detener" stops the game, and the console shows the newest 500 lines whole and in order', async () => {
    await page.click('[aria-label="Abrir consola de Minecraft"]');
    await page.waitForSelector('[data-console-log]');
    await startProbes(page);
    await page.click('[data-capsule] button:has-text("Jugar")');
    const END = 'fake-game flooded';
    // (a page that keeps up shows it within a minute on busy cores; this waits only for a hang)
    await until(() => page.evaluate((text) => [...document.querySelectorAll('[data-console-log] .quarn-log-line')].some((r) => r.textContent === text), END), {
      timeoutMs: 600000,
      what: 'the line after the flood in the console',
    });
    const { lags, trips, mostLines } = await readProbes(page);
    console.log(`the timer's lateness: ${spread(lags)}; round trips: ${spread(trips)}; most lines in the page at once: ${mostLines}`);
    assert.ok(mostLines <= MOST_LINES_IN_PAGE, `the console had ${mostLines} of its lines in the page at once while the game flooded`);
    const lateness = percentile(lags, 0.95);
    const trip = percentile(trips, 0.5);
    assert.ok(lateness < FROZEN_P95_LATENESS_MS, `the page's timer fired ${lateness.toFixed(0)} ms late or more at the 95th percentile while the game flooded`);
    assert.ok(trip < FROZEN_MEDIAN_TRIP_MS, `a command took ${trip.toFixed(0)} ms or more to answer at the median while the game flooded`);

    // the game is stopped at once: it sleeps ten minutes after its flood, and reading the console
    // through can take that long on busy cores
    await page.click('[data-running-strip] button:has-text("Detener")');
    await page.waitForSelector('[data-running-strip]', { state: 'detached', timeout: 30000 });

    const shown = await consoleLinesByScrolling(page);
    const expected = [...Array.from({ length: 499 }, (_, i) => floodLine(LINES - 498 + i, BYTES)), END];
    assert.equal(shown.length, expected.length, `${shown.length} lines shown`);
    shown.forEach((line, i) => assert.ok(line === expected[i], `line ${i + 1} of the console is "${line.slice(0, 40)}…", not "${expected[i].slice(0, 40)}…"`));
  });
});
