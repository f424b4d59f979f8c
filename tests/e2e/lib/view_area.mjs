// The view area of the main window. For a moment after a change of tab it holds two layers: the
// view that leaves, fading out (inert and hidden from assistive technology, but still in the
// page with its old texts and fields), and the present one. A check that looks the whole page
// over in that moment may read the leaving view; the specs wait for the switch to end
// (`viewShown`), or read inside the present layer (`PRESENT_VIEW`, `presentView`). Shared by the
// view specs and the real launcher's.

/** The layer of the view area holding the present view. */
export const PRESENT_VIEW = 'main > [data-view-layer="present"]';

/** The present view `view` (its `data-view`), as a selector. */
export const presentView = (view) => `${PRESENT_VIEW} [data-view="${view}"]`;

/** The name (`data-view`) of the view the view area presents now. */
export const presentViewName = (page) => page.$eval(`${PRESENT_VIEW} [data-view]`, (view) => view.dataset.view);

/**
 * Resolves once the view area holds `view` alone: no view is leaving any more, so that what
 * the page shows is the present view's and nothing else's.
 */
export function viewShown(page, view, { timeout } = {}) {
  return page.waitForFunction(
    (v) => {
      const layers = document.querySelectorAll('main > [data-view-layer]');
      return layers.length === 1 && layers[0].dataset.viewLayer === 'present' && layers[0].querySelector(`[data-view="${v}"]`) !== null;
    },
    view,
    timeout === undefined ? {} : { timeout },
  );
}

/** Tabs of the navigation by the view they open: the label of their button. */
export const TAB_LABELS = {
  dashboard: 'Centro de quarn',
  library: 'Biblioteca',
  content: 'Centro de contenido',
  skins: 'Estudio de Skins',
  screenshots: 'Capturas',
  servers: 'Servidores',
};

/**
 * Chooses the tab of `view` in the navigation and resolves once its view is the only one in the
 * view area. The modern dock's buttons carry the tab's label; the classic side bar's show it.
 */
export async function openTab(page, view, { timeout } = {}) {
  const label = TAB_LABELS[view];
  await page.click(`nav [aria-label="${label}"], nav button:has-text("${label}")`);
  await viewShown(page, view, { timeout });
}
