// Helpers shared by the view specs of the library, the instance dialogs, the accounts and
// Java: the toast, the library tab, settings records and progress events.
import { settled } from './harness.mjs';

export const settingsRecord = (fields = {}) => ({ language: 'es', compact: false, motion: false, javaPath: '', memoryGb: 4, ...fields });

export const toastText = (page) => page.evaluate(() => document.querySelector('[data-toast-text]')?.textContent ?? null);

export function waitForToast(page, text) {
  return page.waitForFunction((t) => document.querySelector('[data-toast-text]')?.textContent === t, text, { timeout: 5000 });
}

export function progress(instanceId, status, fields = {}) {
  return { instanceId, status, phase: status === 'error' ? 'Error de instalación' : 'Descargando librerías', percent: 0, currentFile: '', error: null, ...fields };
}

/** Opens the library tab and waits until its list (or its empty panel) is shown. */
export async function openLibrary(page) {
  await page.click('nav [aria-label="Biblioteca"]');
  await page.waitForSelector('[data-view="library"] [data-instance], [data-library-empty]');
  await settled(page);
}

export const dialog = (page) => page.locator('[role="dialog"]').last();
export const dialogClosed = (page) => page.waitForSelector('[role="dialog"]', { state: 'detached' });
