// The views other than the first one are chunks of their own: the page's script holds only what
// the first frame needs, and the other views are loaded once the app has settled and the page's
// thread is idle, so that their first visit does not wait for them either. A tab chosen before
// then asks for its view's chunk at once (`loadView`).
import { lazy, useState, type ComponentType } from 'react';
import type { TabId } from './tabs';

interface ViewCode {
  preload: () => Promise<unknown>;
  /** Whether the chunk has come, so that the view can be shown at once. */
  ready: () => boolean;
}

interface LazyView<P> extends ViewCode {
  View: ComponentType<P>;
}

function lazyView<P extends object>(load: () => Promise<ComponentType<P>>): LazyView<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const preload = () =>
    (loading ??= load().then((component) => {
      loaded = component;
      return component;
    }));
  const Suspending = lazy(() => preload().then((component) => ({ default: component })));
  function View(props: P) {
    // Chosen once per mount: a view that mounted while its chunk loaded keeps its state when the
    // chunk arrives.
    const [Component] = useState<ComponentType<P>>(() => loaded ?? Suspending);
    return <Component {...props} />;
  }
  return { View, preload, ready: () => loaded !== null };
}

const library = lazyView(() => import('../features/library/LibraryView').then((m) => m.LibraryView));
const content = lazyView(() => import('../features/content/ContentCentre').then((m) => m.ContentCentre));
const skins = lazyView(() => import('../features/skins/SkinStudio').then((m) => m.SkinStudio));
const screenshots = lazyView(() => import('../features/screenshots/ScreenshotsView').then((m) => m.ScreenshotsView));
const servers = lazyView(() => import('../features/servers/ServersView').then((m) => m.ServersView));

export const LibraryView = library.View;
export const ContentCentre = content.View;
export const SkinStudio = skins.View;
export const ScreenshotsView = screenshots.View;
export const ServersView = servers.View;

// the dashboard is part of the page's own script
const CODE: Partial<Record<TabId, ViewCode>> = { library, content, skins, screenshots, servers };

/** Whether the view of a tab can be shown at once. */
export function viewReady(tab: TabId): boolean {
  return CODE[tab]?.ready() ?? true;
}

/** Asks for the chunk of a tab's view (once); resolves when it has come. */
export function loadView(tab: TabId): Promise<unknown> {
  return CODE[tab]?.preload() ?? Promise.resolve();
}

// After this long from the app's first data, the views load when the page's thread is idle.
const PRELOAD_DELAY_MS = 1500;

/** Loads the other views in the background, once; "quarn-views-loaded" marks when all have come. */
export function preloadViews() {
  const load = () => {
    const views = [library, content, skins, screenshots, servers];
    void Promise.allSettled(views.map((view) => view.preload())).then(() => performance.mark('quarn-views-loaded'));
  };
  window.setTimeout(() => {
    if ('requestIdleCallback' in window) window.requestIdleCallback(load, { timeout: 2000 });
    else load();
  }, PRELOAD_DELAY_MS);
}
