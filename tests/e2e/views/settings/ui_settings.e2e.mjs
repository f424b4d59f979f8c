// The settings dialog against a mock bridge: its sections, the preview of every change, saving
// and the ways of discarding, the memory slider, Java detection and installation, the CurseForge
// key (Enter in its field stores the key), and the miniature of the "system" theme. Its look in
// every theme is ui_settings_look.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { artifactsDir } from '../../lib/app.mjs';
import { closeHarness, settled } from '../harness.mjs';
import { JAVA, SECTIONS, openSettings, settings } from '../settings.mjs';
import { toastSays } from '../views.mjs';

after(closeHarness);

describe('sections', () => {
  test('the dialog opens on General with the stored values; every section has its title and subtitle', async () => {
    const app = await openSettings({ stored: settings({ language: 'en', minimizeToTray: false, startMinimized: true }) });
    const { page } = app;
    try {
      assert.equal(await page.textContent('[role="dialog"] h2'), 'Ajustes');
      assert.equal(await page.inputValue('select[aria-label="Idioma"]'), 'en');
      const switches = await page.$$eval('[role="switch"]', (s) => s.map((x) => [x.getAttribute('aria-label'), x.getAttribute('aria-checked')]));
      assert.deepEqual(switches, [
        ['Abrir al iniciar el sistema', 'false'],
        ['Iniciar minimizado', 'true'],
        ['Minimizar a la bandeja', 'false'],
        ['Minimizar al iniciar', 'false'],
      ]);
      assert.match(await page.textContent('[data-settings-form] aside'), /Quarn Launcher 0\.2\.0/);
      for (const [id, label, subtitle] of SECTIONS) {
        await app.section(id);
        assert.equal(await page.textContent('[data-section-title]'), label);
        assert.equal(await page.textContent('[data-section-title] + p'), subtitle);
        assert.equal(await page.getAttribute(`[data-section="${id}"]`, 'aria-selected'), 'true');
      }
      await app.section('privacy');
      const note = await page.textContent('[data-secret-store-note]');
      assert.match(note, /Linux Secret Service/);
      assert.doesNotMatch(note, /Windows|Credential Manager/);
      await app.section('about');
      assert.match(await page.textContent('[data-section-content="about"]'), /Quarn Launcher v0\.2\.0.*No afiliado ni respaldado por Mojang AB ni Microsoft\./s);
    } finally {
      await app.close();
    }
  });
});

describe('preview, save and discard', () => {
  test('every change is shown at once; each way of leaving without saving restores the stored look', async () => {
    const app = await openSettings();
    const { page } = app;
    const look = () =>
      page.evaluate(() => ({
        theme: document.documentElement.dataset.theme,
        accent: document.documentElement.style.getPropertyValue('--quarn-accent'),
        layout: document.querySelector('#quarn-app').dataset.layout,
        compact: document.querySelector('#quarn-app').classList.contains('compact'),
      }));
    const stored = { theme: 'dark', accent: '#0EA5E9', layout: 'modern', compact: false };
    const ways = [
      ['Cancelar', () => page.click('[data-settings-form] footer button:text-is("Cancelar")')],
      ['the close button', () => page.click('[aria-label="Cerrar ajustes"]')],
      ['Escape', () => page.keyboard.press('Escape')],
      ['a press beside it', () => page.mouse.click(20, 400)],
    ];
    try {
      for (const [way, leave] of ways) {
        if (!(await page.$('[data-settings-form]'))) await app.open();
        await app.section('appearance');
        await page.click('[role="radio"]:has-text("Claro")');
        assert.equal(await app.theme(), 'light', `${way}: previewed at once`);
        await page.click('[aria-label="Color #EF4444"]');
        await page.click('[aria-label="Diseño"] [role="radio"]:has-text("Clásico")');
        await page.click('[role="switch"][aria-label="Interfaz compacta"]');
        assert.deepEqual(await look(), { theme: 'light', accent: '#EF4444', layout: 'classic', compact: true });
        assert.equal(await page.getAttribute('[data-miniature]', 'data-miniature-layout'), 'classic');
        await leave();
        await app.closed();
        assert.deepEqual(await look(), stored, `${way} discards`);
        assert.equal(await app.stored(), null, `${way} stores nothing`);
      }
    } finally {
      await app.close();
    }
  });

  test('"Guardar cambios" stores the whole record, which the next start reads', async () => {
    const app = await openSettings({ stored: { ...settings(), theme: 'oled', extra: 'kept' } });
    const { page } = app;
    let saved;
    try {
      await page.selectOption('select[aria-label="Idioma"]', 'en');
      await page.click('[role="switch"][aria-label="Minimizar al iniciar"]');
      await app.section('appearance');
      await page.click('[role="radio"]:has-text("Claro")');
      await page.click('[aria-label="Color #A855F7"]');
      await app.section('privacy');
      await page.click('[role="switch"][aria-label="Desactivar telemetría"]');
      await page.click('button:text-is("Guardar cambios")');
      await app.closed();
      await toastSays(page, 'Ajustes guardados.');
      saved = await app.stored();
      assert.deepEqual(Object.entries(JSON.parse(saved)), Object.entries({
        language: 'en',
        theme: 'light',
        accent: '#A855F7',
        layoutMode: 'modern',
        compact: false,
        motion: false,
        launchOnStartup: false,
        startMinimized: false,
        minimizeToTray: true,
        minimizeOnLaunch: true,
        notificationsEnabled: true,
        telemetryDisabled: false,
        javaPath: '',
        memoryGb: 4,
        msaClientId: '',
        extra: 'kept',
      }));
      assert.equal(await app.theme(), 'light');
    } finally {
      await app.close();
    }
    const again = await openSettings({ stored: saved });
    try {
      assert.equal(await again.theme(), 'light');
      assert.equal(await again.page.inputValue('select[aria-label="Idioma"]'), 'en');
    } finally {
      await again.close();
    }
  });

  test('the saved notice follows the notification setting stored before the save', async () => {
    for (const [before, toast] of [[true, true], [false, false]]) {
      const app = await openSettings({ stored: settings({ notificationsEnabled: before }) });
      const { page } = app;
      try {
        await app.section('notifications');
        await page.click('[role="switch"][aria-label="Notificaciones del launcher"]');
        await page.click('button:text-is("Guardar cambios")');
        await app.closed();
        if (toast) {
          await toastSays(page, 'Ajustes guardados.');
        } else {
          await settled(page);
          assert.equal(await page.locator('[data-toast]').count(), 0, `stored ${before}: no notice`);
        }
        assert.equal(JSON.parse(await app.stored()).notificationsEnabled, !before);
      } finally {
        await app.close();
      }
    }
  });

  test('Enter in a text field saves the dialog; Enter in the key field stores the key and keeps the dialog open', async () => {
    const app = await openSettings({ responses: { has_curseforge_api_key: { ok: false }, save_curseforge_api_key: { ok: true } } });
    const { page } = app;
    try {
      await app.section('defaults');
      assert.equal(await page.textContent('[data-key-badge]'), 'No configurada');
      const field = '[aria-label="CurseForge API Key"]';
      await page.fill(field, '$2a$10$abcdefgh');
      await page.press(field, 'Enter');
      await settled(page);
      assert.equal((await app.calls('save_curseforge_api_key')).length, 0, 'fewer than 16 characters store nothing');
      assert.equal(await page.isDisabled('button:text-is("Guardar clave")'), true);

      await page.fill(field, '  $2a$10$abcdefghi  ');
      await page.press(field, 'Enter');
      await page.waitForSelector('[data-key-message]:text-is("API Key personalizada guardada en el llavero del sistema.")');
      assert.deepEqual((await app.calls('save_curseforge_api_key')).map((c) => c.args), [{ apiKey: '$2a$10$abcdefghi' }]);
      assert.equal(await page.textContent('[data-key-badge]'), 'Activa');
      assert.equal(await page.inputValue(field), '');
      assert.ok(await page.$('[data-settings-form]'), 'the dialog stays open');
      assert.equal(await app.stored(), null, 'and nothing of the record is saved');

      await app.section('java');
      await page.fill('[aria-label="Ruta manual del ejecutable Java"]', '/opt/jdk-21/bin/java');
      await page.press('[aria-label="Ruta manual del ejecutable Java"]', 'Enter');
      await app.closed();
      assert.equal(JSON.parse(await app.stored()).javaPath, '/opt/jdk-21/bin/java');
    } finally {
      await app.close();
    }
  });

  test('"Restablecer" reports whether the built-in key is used again; key failures show their text', async () => {
    const app = await openSettings({ responses: { delete_curseforge_api_key: { ok: true }, save_curseforge_api_key: { err: 'El llavero del sistema no está disponible.' } } });
    const { page } = app;
    try {
      await app.section('defaults');
      await page.fill('[aria-label="CurseForge API Key"]', '$2a$10$abcdefghijklmnop');
      await page.click('button:text-is("Guardar clave")');
      await page.waitForSelector('[data-key-message]:text-is("El llavero del sistema no está disponible.")');

      await page.click('button:text-is("Restablecer")');
      await page.waitForSelector('[data-key-message]:text-is("Clave personalizada eliminada. Usando la clave integrada de Quarn.")');
      assert.equal(await page.textContent('[data-key-badge]'), 'Activa');

      await app.setResponse('has_curseforge_api_key', { ok: false });
      await page.click('button:text-is("Restablecer")');
      await page.waitForSelector('[data-key-message]:text-is("API Key eliminada del llavero.")');
      assert.equal(await page.textContent('[data-key-badge]'), 'No configurada');
      assert.equal(await page.locator('button:text-is("Restablecer")').count(), 0);
      assert.equal((await app.calls('delete_curseforge_api_key')).length, 2);
    } finally {
      await app.close();
    }
  });
});

describe('the key field follows the build', () => {
  const BUILT_IN = 'has_curseforge_api_key {"builtIn":true}';
  test('a build without a key of its own asks for the user\'s; a build with one keeps its texts', async () => {
    const cases = [
      [
        false,
        'CurseForge API Key (necesaria para usar CurseForge)',
        'Pega tu API Key de CurseForge',
        'Esta versión de Quarn no incluye una clave de CurseForge: guarda la tuya para buscar e instalar contenido de CurseForge.',
        'Clave personalizada eliminada. Sigue activa la clave de la variable QUARN_CURSEFORGE_API_KEY.',
      ],
      [
        true,
        'CurseForge API Key (incluida por defecto · opcional personalizar)',
        'Activa por defecto (pega otra clave solo si deseas reemplazarla)',
        'CurseForge funciona automáticamente para todos los usuarios sin configuración adicional.',
        'Clave personalizada eliminada. Usando la clave integrada de Quarn.',
      ],
    ];
    for (const [builtIn, title, placeholder, note, removed] of cases) {
      // a key present either way: the user's, then (after the removal) the build's or the environment's
      const theme = builtIn ? 'dark' : 'light';
      const app = await openSettings({ stored: settings({ theme }), responses: { [BUILT_IN]: { ok: builtIn }, delete_curseforge_api_key: { ok: true } } });
      const { page } = app;
      try {
        await app.section('defaults');
        await page.waitForFunction((n) => document.querySelector('[data-key-note]')?.textContent === n, note);
        await settled(page);
        await page.screenshot({ path: path.join(artifactsDir, `settings-defaults-${builtIn ? 'built-in-key' : 'no-built-in-key'}-${theme}.png`) });
        assert.match(await page.textContent('[data-section-content="defaults"]'), new RegExp(title.replace(/[()]/g, '\\$&')));
        assert.equal(await page.getAttribute('[aria-label="CurseForge API Key"]', 'placeholder'), placeholder);
        await page.click('button:text-is("Restablecer")');
        await page.waitForFunction((m) => document.querySelector('[data-key-message]')?.textContent === m, removed);
        assert.deepEqual(
          (await app.calls('has_curseforge_api_key')).map((c) => c.args),
          [{}, { builtIn: true }, {}],
          'asked once for any key, once for the build\'s, and again after the removal',
        );
      } finally {
        await app.close();
      }
    }
  });
});

describe('Java and memory', () => {
  test('the slider reaches the machine\'s memory held within 4 and 32 GB; a stored value above it is kept', async () => {
    const cases = [
      [{ ok: 64 }, 4, '32', '4 GB (4096 MB)'],
      [{ ok: 2 }, 4, '4', '4 GB (4096 MB)'],
      [{ err: 'no' }, 4, '16', '4 GB (4096 MB)'],
      [{ ok: 16 }, 48, '16', '48 GB (49152 MB)'],
    ];
    for (const [memory, stored, max, label] of cases) {
      const app = await openSettings({ stored: settings({ memoryGb: stored }), responses: { get_system_memory_gb: memory } });
      const { page } = app;
      const slider = '[aria-label="Memoria RAM máxima global"]';
      try {
        await app.section('java');
        await page.waitForFunction(([s, m]) => document.querySelector(s).max === m, [slider, max]);
        assert.equal(await page.textContent('[data-memory-label]'), label);
        assert.match(await page.textContent(`[data-section-content="java"]`), new RegExp(`Detectado en el sistema: ${max} GB`));
        if (stored === 48) {
          assert.equal(await page.inputValue(slider), '16');
          assert.equal(await page.$eval(slider, (s) => s.style.getPropertyValue('--fill')), '100%');
          await page.click('button:text-is("Guardar cambios")');
          await app.closed();
          assert.equal(JSON.parse(await app.stored()).memoryGb, 48);
          await app.open();
          await app.section('java');
          await page.focus(slider);
          await page.keyboard.press('ArrowLeft');
          assert.equal(await page.textContent('[data-memory-label]'), '15 GB (15360 MB)');
          assert.equal(await page.$eval(slider, (s) => s.style.getPropertyValue('--fill')), `${(13 / 14) * 100}%`);
        }
      } finally {
        await app.close();
      }
    }
  });

  test('detection, a managed installation with its progress, a failed one, and choosing an executable', async () => {
    const app = await openSettings({
      responses: { install_managed_java: { defer: true }, 'plugin:dialog|open': { ok: '/opt/jdk-17/bin/java' } },
    });
    const { page } = app;
    try {
      await app.section('java');
      await page.waitForSelector('[data-java-list]');
      assert.deepEqual(
        await page.$$eval('[data-java-list] li', (l) => l.map((x) => x.textContent)),
        JAVA.installations.map((j) => `${j.label}${j.path}`),
      );
      await app.setResponse('detect_java_installations', { ok: { hasAnyJava: false, installations: [] } });
      await page.click('button:has-text("Detectar")');
      await page.waitForSelector('[data-no-java]:text-is("No se encontró Java instalado. Instálalo en 1 clic abajo.")');

      await page.click('button:has-text("Instalar Java 21 (MC 1.20.5+)")');
      assert.equal(await page.isDisabled('button:has-text("Instalar Java 17 (MC 1.18–1.20.4)")'), true);
      assert.equal(await page.locator('[data-java-progress]').count(), 0, 'no progress before the first event');
      await app.emit('java-install-progress', { majorVersion: 21, status: 'downloading', phase: 'Descargando Temurin 21', percent: 42.4, javaPath: null, error: null });
      await page.waitForSelector('[data-java-progress]:has-text("Descargando Temurin 21")');
      assert.match(await page.textContent('[data-java-progress]'), /42%$/);
      const detections = (await app.calls('detect_java_installations')).length;
      await app.setResponse('detect_java_installations', { ok: JAVA });
      await app.settle('install_managed_java', { ok: { path: JAVA.installations[0].path, majorVersion: 21, managed: true, label: 'Java 21' } });
      await page.waitForSelector('[data-java-message]:text-is("Java 21 instalado y listo automáticamente.")');
      await page.waitForSelector('[data-java-list]');
      assert.equal((await app.calls('detect_java_installations')).length, detections + 1);
      // the progress goes once the installation has ended, after the new detection
      await page.waitForSelector('[data-java-progress]', { state: 'detached' });

      await page.click('button:has-text("Instalar Java 17 (MC 1.18–1.20.4)")');
      await app.settle('install_managed_java', { err: 'La descarga de Temurin 17 no superó la verificación SHA-256.' });
      await page.waitForSelector('[data-java-message]:text-is("La descarga de Temurin 17 no superó la verificación SHA-256.")');
      assert.deepEqual((await app.calls('install_managed_java')).map((c) => c.args), [{ majorVersion: 21 }, { majorVersion: 17 }]);

      await page.click('button:has-text("Buscar")');
      await page.waitForFunction(() => document.querySelector('[aria-label="Ruta manual del ejecutable Java"]').value === '/opt/jdk-17/bin/java');
      assert.deepEqual((await app.calls('plugin:dialog|open')).map((c) => c.args), [
        { title: 'Seleccionar ejecutable Java', multiple: false, filters: [{ name: 'Ejecutable Java', extensions: ['exe', 'bin', '*'] }] },
      ]);
    } finally {
      await app.close();
    }
  });
});

describe('look', () => {
  test('the miniature pictures "system" in the dark colours while the window follows a light system', async () => {
    const app = await openSettings({ stored: settings({ theme: 'system' }), colorScheme: 'light' });
    const { page } = app;
    try {
      await app.section('appearance');
      assert.equal(await app.theme(), 'light');
      assert.equal(await page.$eval('[data-miniature]', (m) => getComputedStyle(m).backgroundColor), 'rgb(11, 13, 17)');
    } finally {
      await app.close();
    }
  });
});
