// The toasts a page has shown, for specs that check one after the action that shows it. One toast
// replaces another and hides itself after 4.5 s, so the toast on screen when a check runs may
// already be a later one, or none: a busy machine takes that long for a few round trips. The page
// keeps a record of every toast it has shown instead (`recordToasts`, run in the page before its
// scripts), and a check takes the first toast of that record with its text that no check took
// before.

/** Runs in the page: records each toast shown (its serial and text) in `window.__toasts`. */
export function recordToasts() {
  const shown = (window.__toasts = window.__toasts ?? []);
  const look = () => {
    for (const toast of document.querySelectorAll('[data-toast-serial]')) {
      const serial = toast.getAttribute('data-toast-serial');
      if (shown.some((t) => t.serial === serial)) continue;
      shown.push({ serial, kind: toast.getAttribute('data-toast'), text: toast.querySelector('[data-toast-text]')?.textContent ?? '', taken: false });
    }
  };
  // a toast that replaces another keeps its element: its serial attribute and text change
  new MutationObserver(look).observe(document, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ['data-toast-serial'] });
  look();
}

/**
 * Resolves once the page has shown a toast whose text is `text` (or matches it, for a regular
 * expression) that no earlier check took; a wait in vain names the toasts shown.
 */
export async function toastSays(page, text, { timeout = 30000 } = {}) {
  const wanted = text instanceof RegExp ? { source: text.source, flags: text.flags } : { exact: text };
  try {
    await page.waitForFunction(
      (w) => {
        const matches = w.exact !== undefined ? (t) => t === w.exact : (t) => new RegExp(w.source, w.flags).test(t);
        const hit = (window.__toasts ?? []).find((t) => !t.taken && matches(t.text));
        if (hit) hit.taken = true;
        return Boolean(hit);
      },
      wanted,
      { timeout },
    );
  } catch (e) {
    const shown = await page.evaluate(() => (window.__toasts ?? []).map((t) => t.text)).catch(() => []);
    throw new Error(`${e.message}\nwaited for the toast ${text}; toasts shown: ${JSON.stringify(shown)}`);
  }
}

/** The texts of every toast the page has shown so far, in order. */
export const toastsShown = (page) => page.evaluate(() => (window.__toasts ?? []).map((t) => t.text));

/** Starts the record in a page that is already open (a real window), and for each later load. */
export async function watchToasts(page) {
  await page.addInitScript(recordToasts);
  await page.evaluate(recordToasts);
}
