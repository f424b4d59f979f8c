// Counts the frames the skin studio's 3D preview draws: a frame of the viewer begins by clearing
// its canvas, so every display frame in which the canvas was cleared counts once.
//   const framesIn = await countViewerFrames(page);
//   const walking = await framesIn(2000);   // frames drawn in the next 2 s
// A busy machine draws late and fewer frames, so the helpers below judge by what load does not
// move: a count reached however slowly, a rate over the time actually measured, quiet in a row.
export async function countViewerFrames(page) {
  await page.evaluate(() => {
    const canvas = document.querySelector('[data-viewer] canvas');
    const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
    const clear = gl.clear.bind(gl);
    let drew = false;
    window.__viewerFrames = 0;
    gl.clear = (...a) => ((drew = true), clear(...a));
    const tick = () => {
      if (drew) window.__viewerFrames++;
      drew = false;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  return (ms) =>
    page.evaluate((wait) => new Promise((r) => {
      const from = window.__viewerFrames;
      setTimeout(() => r(window.__viewerFrames - from), wait);
    }), ms);
}

/**
 * The frames drawn over about `ms` and the milliseconds they were counted over, both read in the
 * page: a timer that fires late counts more frames, over a span that long.
 */
export function viewerFramesOver(page, ms) {
  return page.evaluate((wait) => new Promise((r) => {
    const from = window.__viewerFrames;
    const start = performance.now();
    setTimeout(() => r({ frames: window.__viewerFrames - from, ms: performance.now() - start }), wait);
  }), ms);
}

/**
 * The most frames a preview capped at `fps` draws in `ms`: its frame loop lets at least
 * 1000 / fps - 2 ms pass between two frames.
 */
export const mostFramesAt = (fps, ms) => Math.floor(ms / (1000 / fps - 2)) + 1;

/** Resolves once the model has drawn `count` more frames, however slowly: more than a change draws. */
export function viewerMoves(page, count = 12) {
  return page
    .waitForFunction((n) => {
      window.__movesFrom ??= window.__viewerFrames;
      return window.__viewerFrames - window.__movesFrom >= n;
    }, count, { timeout: 30000 })
    .finally(() => page.evaluate(() => delete window.__movesFrom));
}

/**
 * Resolves once two half-seconds in a row drew no frame: a busy machine may draw the last frames
 * of a change late, after a quiet half-second. Fails after 30 tries with `what`.
 */
export async function viewerComesToStand(framesIn, what = 'the model comes to a stand') {
  for (let tries = 0, quiet = 0; quiet < 2; tries++) {
    if (tries >= 30) throw new Error(`${what}: frames drawn in every second of 15 s`);
    quiet = (await framesIn(500)) === 0 ? quiet + 1 : 0;
  }
}
