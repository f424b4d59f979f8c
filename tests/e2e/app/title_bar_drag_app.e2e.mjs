// The title bar moves the real window under a real window manager (openbox on an X server of its
// own), driven by pointer events through the X server as a user's hand gives them (xdotool): a
// press held while the pointer moves drags the window by the pointer's whole travel, the point
// grabbed ending under the pointer again; a quick click, a double click and a click whose pointer
// slips a few pixels never leave the window following the pointer, and the next click reaches the
// page; the double click maximises, two drags in quick succession do not. A request for a move
// that reaches the shell after the hand has pressed again, elsewhere on the page, moves nothing.
// Each is made once with the launcher as it is and once with its main thread stopping before each
// window command, as on a busy machine, where the request for a move comes after much of the drag,
// or after the button is up again; a page held up by work of its own sends its request late in both.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { startApp, testLauncherPath, until } from '../lib/app.mjs';
import { hasCommand } from '../lib/host_tools.mjs';
import { startXvfb } from '../lib/xvfb.mjs';

const missing = ['Xvfb', 'openbox', 'xdotool', 'xprop'].filter((tool) => !hasCommand(tool));
const skip = missing.length ? `not installed: ${missing.join(', ')}` : false;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Qt's double-click interval where no desktop settings say otherwise, as on the tests' X server.
const DOUBLE_CLICK_MS = 400;
// The limit of each wait on the launcher and the window manager (a click reaching the page, the
// window moved, maximised or restored): ten times the longest of those steps, a double click's
// maximising, with two specs at once on two busy cores (2.9 s; 0.3-0.7 s typically, and up to
// 13.5 s with eight busy loops on each core).
const WINDOW_MS = 30000;

for (const { name, args } of [
  { name: 'the launcher as it is', args: [] },
  { name: 'a shell 400 ms late with each window command', args: ['--window-command-pause-ms', '400'] },
]) {
  describe(name, { skip }, () => {
    let xvfb;
    let wm;
    let app;
    let page;
    let env;
    let win;

    const xdotool = (...words) => execFileSync('xdotool', words.map(String), { env, encoding: 'utf8' });
    const geometry = () => {
      const fields = Object.fromEntries(xdotool('getwindowgeometry', '--shell', win).trim().split('\n').map((l) => l.split('=')));
      return { x: Number(fields.X), y: Number(fields.Y), width: Number(fields.WIDTH), height: Number(fields.HEIGHT) };
    };
    // a point of the brand block, which belongs to the drag region itself (not a child of it)
    const dragPoint = (dx = 0) =>
      page.evaluate((dx) => {
        const r = document.querySelector('header > [data-quarn-drag-region]').getBoundingClientRect();
        const x = Math.round(r.left + r.width / 2) + dx;
        const y = Math.round(r.top + r.height / 2);
        return { x, y, region: document.elementFromPoint(x, y)?.hasAttribute('data-quarn-drag-region') };
      }, dx);
    // `dx` from the middle: clicks some pixels away from the last ones begin a series of their own
    const pointAt = async (dx = 0) => {
      const p = await dragPoint(dx);
      assert.ok(p.region, 'the point pressed is on the drag region');
      // (not --sync: with the pointer already there, xdotool would wait for a move for seconds)
      xdotool('mousemove', '--window', win, p.x, p.y);
    };
    // a point of the page's own content, well below the title bar, on nothing that a press and a
    // drag act on (no drag region, control, link or picture), with room for a drag of (80, 40)
    const contentPoint = async () => {
      const p = await page.evaluate(() => {
        const x = Math.round(window.innerWidth / 2);
        const y = Math.round(window.innerHeight / 2);
        const spot = document.elementFromPoint(x, y);
        const busy = spot?.closest('[data-quarn-drag-region], header, button, a, img, input, textarea, select, [role], [draggable="true"]');
        return { x, y, busy: busy ? busy.outerHTML.slice(0, 120) : null };
      });
      assert.equal(p.busy, null, 'the point on the page is on plain content');
      return p;
    };
    // Holds the page's main thread up for `ms` from just after it answers, as a page busy with work
    // of its own: the pointer events of that time reach its handlers, and its requests the shell,
    // only afterwards. Answers a check, for once the hand is done: that the page was still held up
    // then, and saw every press only once free again.
    const holdPage = async (ms) => {
      await page.evaluate(
        (ms) =>
          new Promise((resolve) =>
            setTimeout(() => {
              window.__mousedowns = [];
              resolve();
              setTimeout(() => {
                const end = Date.now() + ms;
                while (Date.now() < end);
                window.__busyUntil = Date.now();
              }, 0);
            }, 0),
          ),
        ms,
      );
      return async (handDone, presses) => {
        const seen = await page.evaluate(() => ({ busyUntil: window.__busyUntil, mousedowns: window.__mousedowns }));
        assert.ok(handDone < seen.busyUntil, `the page was free again before the hand was done: ${JSON.stringify({ handDone, ...seen })}`);
        assert.ok(
          seen.mousedowns.length === presses && seen.mousedowns.every((t) => t >= seen.busyUntil),
          `the page saw the presses only once it was free again: ${JSON.stringify(seen)}`,
        );
      };
    };
    const clicks = () => page.evaluate(() => window.__clicks);
    const releases = () => page.evaluate(() => window.__releases);
    const pointer = () => {
      const fields = Object.fromEntries(xdotool('getmouselocation', '--shell').trim().split('\n').map((l) => l.split('=')));
      return { x: Number(fields.X), y: Number(fields.Y) };
    };
    // Once the page has seen the hand's last event (the release it was given, or its pointer
    // where the hand left it: a window manager that began a move takes the release itself) and a
    // window command asked after it has its answer, the shell has handled whatever the page asked
    // of it (window commands run in the order they came); the window manager then gets a moment
    // for its part.
    const shellDone = async ({ released, movedTo = null }) => {
      await until(
        () =>
          page.evaluate(
            ([r, at]) => window.__releases >= r || (at !== null && window.__pointer?.x === at.x && window.__pointer?.y === at.y),
            [released, movedTo],
          ),
        { what: 'the page seeing the last pointer event (none reaches it while a move holds the pointer)' },
      );
      await page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|is_maximized'));
      await pause(300);
    };
    // The window stays put while the pointer goes about with no button held, and a click then
    // reaches the page.
    const notFollowing = async (what) => {
      const still = geometry();
      xdotool('mousemove_relative', '--sync', 90, 70);
      xdotool('mousemove_relative', '--sync', '--', -30, 40);
      await pause(300);
      assert.deepEqual(geometry(), still, `${what}: the window follows the pointer with no button held`);
      const seen = await clicks();
      await pointAt();
      xdotool('click', 1);
      await until(async () => (await clicks()) > seen, { timeoutMs: WINDOW_MS, what: `${what}: the next click reaching the page` });
      await shellDone({ released: await releases() });
    };

    // A double click on the title bar, `dx` from its middle: two clicks 80 ms apart, as a hand
    // gives them. Whether two presses are a double click is judged by the X server's stamps, the
    // moments it took them from xdotool, however late the launcher handles them. On a busy machine
    // xdotool itself may be held up between the two for longer than the interval (528 and 576 ms
    // were seen on two busy cores): the X server then has two single clicks, and so has the page.
    // The page's record of its presses (each one's click count) tells, and the hand makes the
    // double click again, as a new series once the interval is over. xdotool's run, which ends with
    // a round trip to the X server, holds both presses: after a run shorter than the interval the
    // page must have counted a double click.
    const doubleClick = async (dx) => {
      await pointAt(dx);
      for (let attempt = 1; ; attempt++) {
        await page.evaluate(() => (window.__series = []));
        const start = performance.now();
        xdotool('mousedown', 1, 'mouseup', 1, 'sleep', 0.08, 'mousedown', 1, 'mouseup', 1, 'getmouselocation');
        const took = Math.round(performance.now() - start);
        const series = await until(
          () => page.evaluate(() => window.__series.filter((e) => typeof e === 'number').length >= 2 && window.__series),
          { timeoutMs: WINDOW_MS, what: 'the page seeing both presses of the double click' },
        );
        if (series.includes(2)) return;
        assert.ok(
          took >= DOUBLE_CLICK_MS,
          `no double click for the page (${JSON.stringify(series)}), though xdotool gave both presses within ${took} ms`,
        );
        assert.ok(
          attempt < 5,
          `no double click for the page in ${attempt} tries, xdotool each time slower than the interval (${took} ms the last)`,
        );
        console.log(`no double click for the page (${JSON.stringify(series)}), xdotool having run ${took} ms: made again`);
        await pause(DOUBLE_CLICK_MS + 100);
      }
    };
    // The window maximised (1920 wide) or restored by a double click, or the page's record of it.
    const windowAfter = async (width, what) =>
      until(() => geometry().width === width, { timeoutMs: WINDOW_MS, what }).catch(async (e) => {
        const series = await page.evaluate(() => window.__series);
        throw new Error(`${e.message}; the page's record of the double click: ${JSON.stringify(series)}`);
      });

    before(async () => {
      xvfb = await startXvfb();
      env = { ...process.env, DISPLAY: xvfb.display };
      // what openbox says, for a start that fails (it ends, or never takes the screen)
      let wmSaid = '';
      wm = spawn('openbox', ['--sm-disable'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
      wm.stderr.on('data', (d) => (wmSaid += d));
      await until(
        () => {
          if (wm.exitCode !== null || wm.signalCode !== null)
            throw new Error(`openbox ended (${wm.exitCode ?? wm.signalCode}) before it managed ${xvfb.display}: ${wmSaid}`);
          try {
            return execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, encoding: 'utf8' }).includes('window id');
          } catch {
            return false;
          }
        },
        { what: `openbox managing the screen ${xvfb.display}` },
      ).catch((e) => {
        throw new Error(`${e.message}; openbox said: ${JSON.stringify(wmSaid)}`);
      });
      app = await startApp({ launcher: testLauncherPath, args, env: { DISPLAY: xvfb.display, QT_QPA_PLATFORM: 'xcb' } });
      page = app.page;
      await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 30000 });
      await page.evaluate(() => {
        window.__clicks = 0;
        window.__releases = 0;
        window.addEventListener('click', () => window.__clicks++, true);
        window.addEventListener('mouseup', () => window.__releases++, true);
        window.addEventListener('mousemove', (e) => (window.__pointer = { x: e.screenX, y: e.screenY }), true);
        window.addEventListener('mousedown', () => window.__mousedowns?.push(Date.now()), true);
        // each press's click count, and the double click as the page's framework gets it
        window.__series = [];
        window.addEventListener('mousedown', (e) => window.__series.push(e.detail), true);
        window.addEventListener('dblclick', () => window.__series.push('dblclick'), true);
      });
      win = await until(() => {
        try {
          return xdotool('search', '--onlyvisible', '--name', '^Quarn Launcher$').trim().split('\n')[0];
        } catch {
          return null;
        }
      }, { what: 'the launcher window on the X server' });
    });

    after(async () => {
      await app?.stop();
      if (wm && wm.exitCode === null) wm.kill('SIGTERM');
      await xvfb?.stop();
    });

    test('a quick click on the title bar leaves the window in place', async () => {
      await pointAt();
      const before = geometry();
      const released = (await releases()) + 1;
      xdotool('mousedown', 1, 'mouseup', 1);
      await shellDone({ released });
      assert.deepEqual(geometry(), before);
      await notFollowing('after a quick click');
    });

    test('a click whose pointer slips a few pixels before the release does not leave the window moving', async () => {
      await pointAt();
      const released = (await releases()) + 1;
      // 6 px in all, past the page's threshold only with the last step: the page asks for the move
      // once it has seen where the pointer stops
      xdotool('mousedown', 1, 'mousemove_relative', '--sync', 2, 0, 'mousemove_relative', '--sync', 4, 3, 'mouseup', 1);
      await shellDone({ released, movedTo: pointer() });
      await notFollowing('after a slipping click');
    });

    test('a double click on the title bar maximises once, and restores', async () => {
      await pointAt();
      const before = geometry();
      await doubleClick(0);
      await windowAfter(1920, 'the window maximised by the double click');
      await page.waitForSelector('header [aria-label="Restaurar"]');
      await notFollowing('after a double click');
      assert.equal(geometry().width, 1920, 'still maximised: the double click toggled once');
      await doubleClick(0);
      await windowAfter(before.width, 'the window restored by the second double click');
      await page.waitForSelector('header [aria-label="Maximizar"]');
    });

    test('a quick drag of the maximised window, which is the window manager\'s to move, never leaves it following the pointer', async () => {
      const { width } = geometry();
      await doubleClick(12);
      await windowAfter(1920, 'the window maximised by the double click');
      await page.waitForSelector('header [aria-label="Restaurar"]');
      await pointAt();
      const released = (await releases()) + 1;
      xdotool('mousedown', 1, 'mousemove_relative', '--sync', '--', 6, 4, 'mousemove_relative', '--sync', '--', 12, 8, 'mouseup', 1);
      await shellDone({ released, movedTo: pointer() });
      await notFollowing('after a drag of the maximised window');
      await doubleClick(-12);
      await windowAfter(width, 'the window restored by the double click');
      await page.waitForSelector('header [aria-label="Maximizar"]');
    });

    // Drags as a hand makes them: a press on the title bar, a first slip past the page's threshold,
    // then steps some milliseconds apart, a still moment and the release. The quick one is over
    // before a late shell has handled the page's request.
    for (const hand of [
      { name: 'a steady drag', first: [6, 0], step: [10, 6], steps: 10, stepSeconds: 0.04, stillSeconds: 0.3 },
      { name: 'a quick drag released at once', first: [-5, -3], step: [-12, -8], steps: 3, stepSeconds: 0, stillSeconds: 0 },
      // the page held up through the whole drag, whose request reaches the shell after the release
      { name: 'a drag while the page is busy', first: [6, 4], step: [10, 5], steps: 4, stepSeconds: 0.02, stillSeconds: 0, busy: true },
    ]) {
      test(`${hand.name} moves the window by the pointer's whole travel, and the release ends the move`, async () => {
        await pointAt();
        const before = geometry();
        const from = pointer();
        const released = (await releases()) + 1;
        const words = ['mousedown', 1, 'mousemove_relative', '--sync', '--', ...hand.first];
        for (let i = 0; i < hand.steps; i++) {
          if (hand.stepSeconds) words.push('sleep', hand.stepSeconds);
          words.push('mousemove_relative', '--sync', '--', ...hand.step);
        }
        if (hand.stillSeconds) words.push('sleep', hand.stillSeconds);
        words.push('mouseup', 1);
        const checkHeld = hand.busy ? await holdPage(3000) : null;
        xdotool(...words);
        const handDone = Date.now();
        const to = pointer();
        const travel = { x: to.x - from.x, y: to.y - from.y };
        assert.deepEqual(
          travel,
          { x: hand.first[0] + hand.steps * hand.step[0], y: hand.first[1] + hand.steps * hand.step[1] },
          'the pointer went the whole way',
        );
        await shellDone({ released });
        await checkHeld?.(handDone, 1);
        const near = (g) => Math.abs(g.x - before.x - travel.x) <= 2 && Math.abs(g.y - before.y - travel.y) <= 2;
        await until(() => near(geometry()), {
          timeoutMs: WINDOW_MS,
          what: `the window moved by the pointer's travel ${JSON.stringify(travel)} from ${JSON.stringify(before)}`,
        }).catch(() => {});
        const moved = geometry();
        console.log(`${hand.name}: the window moved (${moved.x - before.x}, ${moved.y - before.y}), the pointer (${travel.x}, ${travel.y})`);
        assert.ok(
          near(moved),
          `the window moved by (${moved.x - before.x}, ${moved.y - before.y}), the pointer by (${travel.x}, ${travel.y})`,
        );
        assert.equal(moved.width, before.width, 'the drag leaves the size alone');
        await notFollowing(`after ${hand.name}`);
      });
    }

    // A flick of the title bar (press, 8 px, release), then, 50 ms later, a press on the page's own
    // content dragged on by eight steps of (10, 5), as to select text. The flick's request for a
    // move comes when the page gets to it: in time, and the window moves (8, 0); or, the page busy
    // through the flick and the next press, only after that press, and it moves nothing. The
    // window never follows the second gesture.
    for (const busy of [false, true]) {
      test(`a flick of the title bar, then a drag on the page${busy ? ', the page busy through both presses' : ''}: the window never follows the drag on the page`, async () => {
        const content = await contentPoint();
        await pointAt();
        const before = geometry();
        const released = (await releases()) + 2;
        const flick = ['mousedown', 1, 'mousemove_relative', '--sync', 8, 0, 'mouseup', 1, 'sleep', 0.05];
        const onContent = ['mousemove', '--window', win, content.x, content.y, 'mousedown', 1];
        const steps = (n) => Array.from({ length: n }, () => ['mousemove_relative', '--sync', 10, 5]).flat();
        if (busy) {
          // The page's main thread is held up from before the flick's press until well after the
          // second press (about ten times what the hand takes here); the shell, not held, sees
          // both presses first. The hand goes on once the page has caught up and the shell has
          // handled what the page asked meanwhile: with the window following the drag on the page,
          // it would go on following it.
          const checkHeld = await holdPage(3000);
          xdotool(...flick, ...onContent, ...steps(4));
          const handDone = Date.now();
          await shellDone({ released: Infinity, movedTo: pointer() });
          await checkHeld(handDone, 2);
          xdotool(...steps(4), 'mouseup', 1);
        } else {
          xdotool(...flick, ...onContent, ...steps(8), 'mouseup', 1);
        }
        await shellDone({ released });
        const moved = geometry();
        const by = { x: moved.x - before.x, y: moved.y - before.y };
        console.log(`a flick, then a drag on the page${busy ? ' (busy page)' : ''}: the window moved (${by.x}, ${by.y})`);
        const near = (x, y) => Math.abs(by.x - x) <= 2 && Math.abs(by.y - y) <= 2;
        if (busy) assert.ok(near(0, 0), `the flick's late request moved the window by (${by.x}, ${by.y})`);
        else assert.ok(near(0, 0) || near(8, 0), `the window moved by (${by.x}, ${by.y}), not by the flick's (8, 0) or not at all`);
        await notFollowing(`after a flick and a drag on the page${busy ? ' (busy page)' : ''}`);
      });
    }

    // The second drag's press comes where the first one ended, within the double-click time: once
    // the window has followed the first drag (not yet, with the late shell) on the very point of
    // the page where the first press was, a series of two presses. They are drags, not a double
    // click.
    test('two drags of the title bar 50 ms apart move the window twice, and do not maximise it', async () => {
      await pointAt();
      const before = geometry();
      const from = pointer();
      const released = (await releases()) + 2;
      const drag = ['mousedown', 1, 'mousemove_relative', '--sync', 6, 0];
      for (let i = 0; i < 3; i++) drag.push('sleep', 0.02, 'mousemove_relative', '--sync', 10, 3);
      drag.push('mouseup', 1);
      try {
        xdotool(...drag, 'sleep', 0.05, ...drag);
        const to = pointer();
        const travel = { x: to.x - from.x, y: to.y - from.y };
        assert.deepEqual(travel, { x: 72, y: 18 }, 'the pointer went the whole way');
        await shellDone({ released });
        assert.equal(await page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|is_maximized')), false, 'the window maximised');
        const near = (g) => Math.abs(g.x - before.x - travel.x) <= 2 && Math.abs(g.y - before.y - travel.y) <= 2;
        await until(() => near(geometry()), { timeoutMs: WINDOW_MS, what: `the window moved by ${JSON.stringify(travel)}` }).catch(() => {});
        const moved = geometry();
        console.log(`two drags 50 ms apart: the window moved (${moved.x - before.x}, ${moved.y - before.y}), the pointer (${travel.x}, ${travel.y})`);
        assert.ok(near(moved), `the window moved by (${moved.x - before.x}, ${moved.y - before.y}), the pointer by (${travel.x}, ${travel.y})`);
        assert.equal(moved.width, before.width, 'the drags leave the size alone');
        await page.waitForSelector('header [aria-label="Maximizar"]');
        await notFollowing('after two drags');
      } finally {
        // a window maximised here would spoil what follows
        if (await page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|is_maximized')))
          await page.evaluate(() => window.__QUARN_IPC__.invoke('plugin:window|unmaximize'));
      }
    });
  });
}
