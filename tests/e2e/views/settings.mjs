// The settings dialog opened over a mock bridge, shared by the tests of the dialog's behaviour
// and of its look.
import { openApp, startupResponses } from './harness.mjs';

export const KEY = 'quarn.settings.v2';
export const settings = (fields) => ({ language: 'es', compact: false, motion: false, javaPath: '', memoryGb: 4, ...fields });
export const JAVA = {
  hasAnyJava: true,
  hasJava17: true,
  hasJava21: true,
  recommendedMissingMajor: null,
  installations: [
    { path: '/usr/lib/jvm/java-21-openjdk-amd64/bin/java', majorVersion: 21, managed: false, label: 'Java 21 (OpenJDK)' },
    { path: '/home/alex/.local/share/zad.ezozeveradevo.rar/runtimes/java-17/bin/java', majorVersion: 17, managed: true, label: 'Java 17 (Temurin)' },
  ],
};

export async function openSettings({ stored, responses = {}, colorScheme } = {}) {
  const app = await openApp({
    colorScheme,
    responses: { ...startupResponses({ java: JAVA }), get_system_memory_gb: { ok: 16 }, has_curseforge_api_key: { ok: true }, ...responses },
    storage: stored ? { [KEY]: stored } : {},
  });
  const { page } = app;
  const open = async () => {
    await page.click('nav [aria-label="Ajustes"]');
    await page.waitForSelector('[data-settings-form]');
  };
  await page.waitForSelector('#app-version[data-ready="true"]');
  await open();
  return {
    ...app,
    open,
    section: async (id) => {
      await page.click(`[data-section="${id}"]`);
      await page.waitForSelector(`[data-section-content="${id}"]`);
    },
    stored: () => page.evaluate((k) => localStorage.getItem(k), KEY),
    theme: () => page.evaluate(() => document.documentElement.dataset.theme),
    closed: () => page.waitForSelector('[data-settings-form]', { state: 'detached' }),
  };
}

export const SECTIONS = [
  ['general', 'General', 'Ajustes y preferencias generales de la aplicación'],
  ['appearance', 'Apariencia', 'Personaliza el aspecto de tu aplicación'],
  ['friends', 'Amigos', 'Opciones del panel de amigos'],
  ['java', 'Java', 'Ejecutable Java y memoria RAM para Minecraft'],
  ['storage', 'Almacenamiento', 'Carpeta aislada de instancias y descargas verificadas'],
  ['defaults', 'Opciones predeterminadas', 'Valores predeterminados y configuración OAuth'],
  ['privacy', 'Privacidad', 'Seguridad de tokens y control de datos'],
  ['notifications', 'Notificaciones', 'Alertas de descargas, instalaciones y crashes'],
  ['about', 'Acerca de', 'Información de Quarn Launcher'],
];
