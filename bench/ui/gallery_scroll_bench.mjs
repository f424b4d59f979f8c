#!/usr/bin/env node
// Scrolling benchmark of the screenshots gallery: the built page (ui/dist) in Debian's Chromium
// against the mock bridge of the view tests, with a gallery of generated pictures. It scrolls
// the view from top to bottom in even steps, one step per frame, and prints per round the time
// between frames (median, 95th percentile, worst), the frames slower than 50 ms and the most
// tiles that were in the page at once; beside it, the median time between frames of the same
// page at rest (what the machine gives any page).
//
//   node bench/ui/gallery_scroll_bench.mjs [--pictures 1000] [--steps 320] [--rounds 3]
// (320 steps over 1,000 pictures are about 240 px a frame: a fast fling of the wheel.)
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { closeHarness, instance, openApp, startupResponses } = await import(path.join(here, '../../tests/e2e/views/harness.mjs'));
const { dataUrl, scenery } = await import(path.join(here, '../../tests/e2e/lib/png.mjs'));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const pictures = option('pictures', 1000);
const steps = option('steps', 320);
const rounds = option('rounds', 3);

// Thumbnails of the size the back end makes (320 pixels wide), a few dozen distinct ones.
const thumbs = Array.from({ length: 24 }, (_, n) => dataUrl(scenery(320, 180, n)));
const insts = [instance({ name: 'Supervivencia' }), instance({ name: 'Creativo' }), instance({ name: 'Técnico' })];
const list = Array.from({ length: pictures }, (_, i) => {
  const inst = insts[i % insts.length];
  const fileName = `2025-06-${String((i % 28) + 1).padStart(2, '0')}_${String(i).padStart(5, '0')}.png`;
  return { id: `${inst.id}::${fileName}`, instanceId: inst.id, instanceName: inst.name, fileName, modifiedAt: Date.now() - i * 3_600_000, sizeBytes: 3_000_000, width: 1920, height: 1080, thumbDataUrl: thumbs[i % thumbs.length] };
});

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

for (let round = 1; round <= rounds; round++) {
  const app = await openApp({
    responses: startupResponses({ instances: insts }),
    storage: { 'quarn.settings.v2': { language: 'es', compact: false, motion: true, javaPath: '', memoryGb: 4 } },
  });
  const { page } = app;
  await page.setViewportSize({ width: 1360, height: 860 });
  await app.setResponse('list_screenshots', { ok: list });
  await page.click('nav [aria-label="Capturas"]');
  await page.waitForSelector('[data-shot]');
  const result = await page.evaluate(async (count) => {
    const view = document.querySelector('[data-view="screenshots"]');
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const idle = [];
    let t = performance.now();
    for (let i = 0; i < 30; i++) {
      await frame();
      const now = performance.now();
      idle.push(now - t);
      t = now;
    }
    const gaps = [];
    let most = 0;
    let last = performance.now();
    for (let i = 1; i <= count; i++) {
      view.scrollTop = ((view.scrollHeight - view.clientHeight) * i) / count;
      await frame();
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      most = Math.max(most, document.querySelectorAll('[data-shot]').length);
    }
    return { idle, gaps, most, atEnd: Boolean(document.querySelector('[data-shot]') && view.scrollTop + view.clientHeight >= view.scrollHeight - 2) };
  }, steps);
  const sorted = [...result.gaps].sort((a, b) => a - b);
  const slow = sorted.filter((g) => g > 50).length;
  const rest = quantile([...result.idle].sort((a, b) => a - b), 0.5);
  console.log(
    `round ${round}: ${pictures} pictures, ${steps} steps: frame median ${quantile(sorted, 0.5).toFixed(1)} ms, ` +
      `p95 ${quantile(sorted, 0.95).toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms, ` +
      `${slow} frames over 50 ms, at most ${result.most} tiles in the page${result.atEnd ? '' : ' (did not reach the end)'}; ` +
      `at rest ${rest.toFixed(1)} ms`,
  );
  await app.close();
}
await closeHarness();
