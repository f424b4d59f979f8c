// Helpers shared by the view specs that run against the mock bridge: settings records, the
// toast, the library tab, progress events, dialogs and the built-in skin textures.
import { skinTexture } from '../lib/png.mjs';
import { openTab, presentView } from '../lib/view_area.mjs';
import { settled } from './harness.mjs';

/** Where the built-in skin textures lie on their public host, as the page and the back end ask. */
export const SKIN_ASSET_BASE_PATH = '/InventivetalentDev/minecraft-assets/1.21.4/assets/minecraft/textures/entity/player/';

/** A stored settings record that passes the load check, with the given fields. */
export const settings = (fields = {}) => ({ language: 'es', compact: false, motion: false, javaPath: '', memoryGb: 4, ...fields });

export { toastSays, toastsShown } from '../lib/toasts.mjs';

export const toastText = (page) => page.evaluate(() => document.querySelector('[data-toast-text]')?.textContent ?? null);

/** Hides the current toast, so that the next one can be told apart from it. */
export async function dismissToast(page) {
  await page.evaluate(() => document.querySelector('[aria-label="Cerrar aviso"]')?.click());
  await page.waitForSelector('[data-toast]', { state: 'detached' });
}

export function progress(instanceId, status, fields = {}) {
  return { instanceId, status, phase: status === 'error' ? 'Error de instalación' : 'Descargando librerías', percent: 0, currentFile: '', error: null, ...fields };
}

/** Opens the library tab and waits until it is the only view and its list (or its empty panel) is shown. */
export async function openLibrary(page) {
  await openTab(page, 'library');
  const library = presentView('library');
  await page.waitForSelector(`${library} [data-instance], ${library} [data-library-empty]`);
  await settled(page);
}

export const dialog = (page) => page.locator('[role="dialog"]').last();
export const dialogClosed = (page) => page.waitForSelector('[role="dialog"]', { state: 'detached' });

/** Serves the built-in skin textures of the page from generated PNGs; answers the paths asked. */
export async function routeSkinTextures(page) {
  const asked = [];
  await page.route('https://raw.githubusercontent.com/**', (route) => {
    const url = new URL(route.request().url());
    asked.push(url.pathname);
    route.fulfill({ body: skinTexture(), contentType: 'image/png', headers: { 'access-control-allow-origin': '*' } });
  });
  return asked;
}
