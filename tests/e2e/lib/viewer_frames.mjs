// Counts the frames the skin studio's 3D preview draws: a frame of the viewer begins by clearing
// its canvas, so every display frame in which the canvas was cleared counts once.
//   const framesIn = await countViewerFrames(page);
//   const walking = await framesIn(2000);   // frames drawn in the next 2 s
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
