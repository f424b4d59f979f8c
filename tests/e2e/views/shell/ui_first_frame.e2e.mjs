// The shell's first frame, written into the page's HTML: it is painted in the saved look
// before the page's script has run, and the app replaces it without a visible jump. The
// script is held back by the test while the first frame is photographed.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { artifactsDir } from '../../lib/app.mjs';
import { closeHarness, openApp, settled, startupResponses } from '../harness.mjs';
import { settings } from '../views.mjs';

after(closeHarness);

const FIRST_FRAME_KEY = 'quarn.first-frame.v1';

// The share of pixels in a rectangle that differ between two pictures of the same size.
function differingShare(page, a, b, rect) {
  return page.evaluate(
    async ([pa, pb, r]) => {
      const pixels = async (b64) => {
        const img = new Image();
        img.src = `data:image/png;base64,${b64}`;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = r.width;
        canvas.height = r.height;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(img, r.x, r.y, r.width, r.height, 0, 0, r.width, r.height);
        return ctx.getImageData(0, 0, r.width, r.height).data;
      };
      const [x, y] = [await pixels(pa), await pixels(pb)];
      let differ = 0;
      for (let i = 0; i < x.length; i += 4) {
        if (Math.abs(x[i] - y[i]) + Math.abs(x[i + 1] - y[i + 1]) + Math.abs(x[i + 2] - y[i + 2]) > 30) differ++;
      }
      return differ / (x.length / 4);
    },
    [a.toString('base64'), b.toString('base64'), rect],
  );
}

// The regions that the first frame and the started app draw alike: the brand in the title bar,
// the navigation's tab entries, and a stretch of the empty view area's background.
const REGIONS = {
  modern: { brand: { x: 0, y: 0, width: 150, height: 48 }, nav: { x: 0, y: 48, width: 86, height: 330 } },
  classic: { brand: { x: 0, y: 0, width: 150, height: 48 }, nav: { x: 0, y: 48, width: 224, height: 300 } },
};

describe('the first frame', () => {
  const looks = [
    ['dark', 'modern', false],
    ['light', 'modern', false],
    ['oled', 'modern', false],
    ['light', 'classic', false],
    ['dark', 'classic', true],
  ];
  for (const [theme, layoutMode, compact] of looks) {
    test(`is painted before the script in the saved ${theme} ${layoutMode}${compact ? ' compact' : ''} look and matches the app that replaces it`, async () => {
      const record = settings({ theme, layoutMode, compact, accent: '#A855F7' });
      // a first start applies the settings and keeps the look for the next one
      const first = await openApp({ responses: startupResponses({}), storage: { 'quarn.settings.v2': record } });
      const { page } = first;
      await page.waitForSelector('#app-version[data-ready="true"]');
      await settled(page);
      const remembered = await page.evaluate((k) => localStorage.getItem(k), FIRST_FRAME_KEY);
      assert.ok(remembered, 'the look is kept');
      const app = await page.screenshot();

      // the next start, with the page's script held back
      let release;
      const held = new Promise((resolve) => (release = resolve));
      const hold = async (route) => {
        await held;
        await route.continue();
      };
      await page.route(/\/assets\/index-[^/]+\.js$/, hold);
      const cfg = { responses: startupResponses({}), storage: { 'quarn.settings.v2': JSON.stringify(record), [FIRST_FRAME_KEY]: remembered } };
      const origin = new URL(page.url()).origin;
      const navigation = page.goto(`${origin}/?cfg=${encodeURIComponent(JSON.stringify(cfg))}`, { waitUntil: 'commit' });
      const look = `${theme}-${layoutMode}${compact ? '-compact' : ''}`;
      let frame;
      let shown;
      try {
        await page.waitForSelector('[data-first-frame]');
        await page.evaluate(() => document.fonts.ready);
        assert.equal(await page.locator('#quarn-app').count(), 0, 'the app has not run yet');
        assert.equal(await page.getAttribute('html', 'data-theme'), theme);
        frame = await page.screenshot({ path: path.join(artifactsDir, `first-frame-${look}.png`) });
        shown = await page.$$eval('[data-first-nav]', (navs) => navs.filter((n) => n.firstElementChild.getClientRects().length > 0).map((n) => n.getAttribute('data-first-nav')));
      } finally {
        release();
        await navigation;
      }
      assert.deepEqual(shown, [layoutMode]);
      await page.waitForSelector('#app-version[data-ready="true"]');
      await settled(page);
      await page.unroute(/\/assets\/index-[^/]+\.js$/, hold);
      await page.screenshot({ path: path.join(artifactsDir, `first-frame-${look}-app.png`) });

      const regions = REGIONS[layoutMode];
      for (const [name, rect] of Object.entries(regions)) {
        const share = await differingShare(page, frame, app, rect);
        assert.ok(share < 0.01, `${name}: ${(share * 100).toFixed(2)} % of the pixels change when the app replaces the first frame`);
      }
      const canvas = { x: 700, y: 820, width: 40, height: 20 };
      assert.ok((await differingShare(page, frame, app, canvas)) < 0.01, 'the background of the view area');
      await first.close();
    });
  }

  test('a start without a kept look paints the default dark modern frame', async () => {
    const app = await openApp({ responses: startupResponses({}) });
    const { page } = app;
    await page.waitForSelector('#app-version[data-ready="true"]');
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const hold = async (route) => {
      await held;
      await route.continue();
    };
    await page.route(/\/assets\/index-[^/]+\.js$/, hold);
    const origin = new URL(page.url()).origin;
    const navigation = page.goto(`${origin}/?cfg=${encodeURIComponent(JSON.stringify({ responses: startupResponses({}) }))}`, { waitUntil: 'commit' });
    try {
      await page.waitForSelector('[data-first-frame]');
      assert.equal(await page.getAttribute('html', 'data-theme'), null);
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(11, 13, 17)');
      assert.equal(await page.$eval('[data-first-nav="modern"] nav', (n) => n.getClientRects().length), 1);
      assert.equal(await page.$eval('[data-first-nav="classic"] nav', (n) => n.getClientRects().length), 0);
    } finally {
      release();
      await navigation;
    }
    await page.waitForSelector('#quarn-app');
    await page.unroute(/\/assets\/index-[^/]+\.js$/, hold);
    await app.close();
  });
});
