// How well the page keeps answering while the back end is busy: a timer of the page that should
// fire every 50 ms notes how late each firing came, and a loop sends a command to the shell
// (answered on its main thread) every 100 ms and notes each round trip. Beside them, the most
// console lines the page held at once: a count no load moves, where the times grow with it.
// Shared by the end-to-end specs and the benchmarks.

/** Starts the probes in the page; `readProbes` gives their figures and stops them. */
export function startProbes(page) {
  return page.evaluate(() => {
    const probe = { lags: [], trips: [], mostLines: 0, running: true };
    window.__quarnProbe = probe;
    const count = () => {
      probe.mostLines = Math.max(probe.mostLines, document.querySelectorAll('[data-console-log] .quarn-log-line').length);
    };
    probe.lines = new MutationObserver(count);
    probe.lines.observe(document.body, { childList: true, subtree: true });
    count();
    let due = performance.now() + 50;
    probe.timer = setInterval(() => {
      const now = performance.now();
      probe.lags.push(Math.max(0, now - due));
      due = now + 50;
    }, 50);
    (async () => {
      while (probe.running) {
        const start = performance.now();
        await window.__QUARN_IPC__.invoke('get_app_version', {});
        probe.trips.push(performance.now() - start);
        await new Promise((r) => setTimeout(r, 100));
      }
    })();
  });
}

/**
 * The late firings of the timer and the round trips (ms) since `startProbes`, and the most
 * console lines in the page at once meanwhile; the probes stop.
 */
export function readProbes(page) {
  return page.evaluate(() => {
    const probe = window.__quarnProbe;
    probe.running = false;
    clearInterval(probe.timer);
    probe.lines.disconnect();
    return { lags: probe.lags, trips: probe.trips, mostLines: probe.mostLines };
  });
}

/** "median M, p95 P, worst W ms" of `values`, with how many there were. */
export function spread(values) {
  const ms = (v) => v.toFixed(0);
  return `median ${ms(percentile(values, 0.5))}, p95 ${ms(percentile(values, 0.95))}, worst ${ms(Math.max(0, ...values))} ms of ${values.length}`;
}

/** The value at fraction `p` (0..1) of the sorted `values`, 0 for none. */
export function percentile(values, p) {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
}

/**
 * Every line of the console's log area in page order, read by scrolling it from top to bottom:
 * only the lines near the visible part need to be in the page at once. Each screen's lines are
 * joined to those read before after the last of them they repeat (the lines must differ).
 */
export function consoleLinesByScrolling(page) {
  return page.evaluate(async () => {
    const area = document.querySelector('[data-console-log]');
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
    const lines = [];
    area.scrollTop = 0;
    await frame();
    for (;;) {
      const rows = [...area.querySelectorAll('.quarn-log-line')];
      const texts = rows.map((row) => row.textContent);
      const from = lines.length ? texts.lastIndexOf(lines[lines.length - 1]) + 1 : 0;
      if (lines.length && from === 0) lines.push('<a gap: the last line read is no longer drawn>');
      lines.push(...texts.slice(from));
      if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1) break;
      // on to the last row drawn (or a screen further, when it starts above that)
      const top = area.getBoundingClientRect().top;
      const lastTop = rows.length ? rows[rows.length - 1].getBoundingClientRect().top - top + area.scrollTop : 0;
      area.scrollTop = Math.max(area.scrollTop + area.clientHeight, Math.floor(lastTop));
      await frame();
    }
    return lines;
  });
}
