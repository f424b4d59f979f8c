// The new-instance and instance-settings dialogs against a mock bridge: loading the game's
// versions, the version list, loaders, icons, the exact payloads, the installation started
// after a creation, memory limits, validation, errors and the closing rules.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { artifactsDir } from '../../lib/app.mjs';
import { closeHarness, instance, openApp, settled, startupResponses } from '../harness.mjs';
import { dialog, dialogClosed, openLibrary, progress, settings, toastText, toastSays } from '../views.mjs';

after(closeHarness);

const VERSIONS = [
  { id: '24w14a', type: 'snapshot', releaseTime: '2024-04-03T12:00:00+00:00' },
  { id: '1.21.4', type: 'release', releaseTime: '2024-12-03T10:12:57+00:00' },
  { id: '1.21.4-rc1', type: 'snapshot', releaseTime: '2024-11-25T10:12:57+00:00' },
  { id: '1.20.1', type: 'release', releaseTime: '2023-06-12T13:25:51+00:00' },
  { id: 'b1.7.3', type: 'old_beta', releaseTime: '2011-07-07T22:00:00+00:00' },
  { id: 'a1.2.6', type: 'old_alpha', releaseTime: '2010-12-03T22:00:00+00:00' },
];

const selector = '[data-version-selector]';
const versionShown = (page) => page.textContent(`${selector} span`);
const listed = (page) => page.$$eval('[data-version]', (els) => els.map((e) => e.dataset.version));

async function openNewInstance(app, versions = { ok: VERSIONS }) {
  await app.setResponse('fetch_minecraft_versions', versions);
  await app.page.click('nav [aria-label="Nueva instancia"]');
  await app.page.waitForSelector('[role="dialog"] form');
}

describe('new instance', () => {
  test('versions load once, the newest release is chosen, and the list follows search and the snapshots switch', async () => {
    const app = await openApp({ responses: startupResponses() });
    const { page } = app;
    try {
      await openNewInstance(app, { defer: true });
      assert.equal(await versionShown(page), 'Cargando versiones de Mojang...');
      assert.equal(await page.isDisabled(selector), true);
      assert.equal(await page.isDisabled('button[type="submit"]'), true);
      // the name field has the focus
      await page.waitForFunction(() => document.activeElement?.id === 'new-instance-name');
      await app.settle('fetch_minecraft_versions', { ok: VERSIONS });
      await page.waitForSelector(`${selector}:not([disabled])`);
      assert.equal(await versionShown(page), '1.21.4');
      assert.equal((await app.calls('fetch_minecraft_versions')).length, 1);

      await page.click(selector);
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Buscar versión');
      assert.deepEqual(await listed(page), ['1.21.4', '1.20.1']);
      await page.fill('[aria-label="Buscar versión"]', '24W');
      assert.deepEqual(await listed(page), []);
      assert.match(await page.textContent('[data-version-list]'), /No se encontraron versiones\./);
      await page.click('[aria-label="Mostrar snapshots e históricas"]');
      assert.deepEqual(await listed(page), ['24w14a']);
      await page.fill('[aria-label="Buscar versión"]', '');
      assert.deepEqual(await listed(page), VERSIONS.map((v) => v.id));
      // each entry's type as the manifest writes it
      assert.equal(await page.textContent('[data-version="b1.7.3"] span + span'), 'old_beta');
      assert.equal(await page.textContent('[data-version="a1.2.6"] span + span'), 'old_alpha');
      await page.click('[data-version="1.21.4-rc1"]');
      await page.waitForSelector('[data-version-list]', { state: 'detached' });
      assert.equal(await versionShown(page), '1.21.4-rc1');
      // turning the switch off again brings back the latest release
      await page.click('[aria-label="Mostrar snapshots e históricas"]');
      assert.equal(await versionShown(page), '1.21.4');
    } finally {
      await app.close();
    }
  });

  test('a failed version fetch is shown and keeps creation off; outside the desktop window nothing is fetched', async () => {
    let app = await openApp({ responses: startupResponses() });
    try {
      await openNewInstance(app, { err: 'No se pudo descargar el manifiesto de versiones: timeout' });
      await app.page.waitForSelector('[data-error-box]');
      assert.equal(await app.page.textContent('[data-error-box]'), 'No se pudo descargar el manifiesto de versiones: timeout');
      assert.equal(await versionShown(app.page), 'Seleccionar versión de Minecraft');
      assert.equal(await app.page.isDisabled('button[type="submit"]'), true);
    } finally {
      await app.close();
    }
    app = await openApp({ outsideShell: true });
    try {
      await app.page.click('nav [aria-label="Nueva instancia"]');
      await app.page.waitForSelector('[data-error-box]');
      assert.equal(await app.page.textContent('[data-error-box]'), 'Abre Quarn Launcher como aplicación de escritorio para obtener las versiones de Minecraft.');
      assert.equal(await app.page.isDisabled('button[type="submit"]'), true);
      assert.deepEqual(await app.calls(), []);
    } finally {
      await app.close();
    }
  });

  test('sends exactly the payload of the form, then starts the installation from the record', async () => {
    const cases = [
      {
        label: 'blank name, Fabric with a loader version, a block icon',
        fill: async (page) => {
          await page.fill('#new-instance-name', '   ');
          await page.click('[data-loader="Fabric"]');
          await page.fill('#new-instance-loader-version', ' 0.16.9 ');
          await page.click('[aria-label="Elegir icono o imagen PNG"]');
          await page.click('[data-block-choice="block:diamond"]');
        },
        payload: { name: '', icon: 'block:diamond', customIconPath: null, version: '1.21.4', loader: 'Fabric', loaderVersion: '0.16.9' },
      },
      {
        label: 'a loader version typed for Forge is cleared by going back to Vanilla',
        fill: async (page) => {
          await page.fill('#new-instance-name', '  Mi mundo  ');
          await page.click('[data-loader="Forge"]');
          await page.fill('#new-instance-loader-version', '47.3.0');
          await page.click('[data-loader="NeoForge"]');
          assert.equal(await page.inputValue('#new-instance-loader-version'), '', 'a new loader clears the version');
          await page.fill('#new-instance-loader-version', '21.1.1');
          await page.click('[data-loader="Vanilla"]');
          assert.equal(await page.locator('#new-instance-loader-version').count(), 0);
        },
        payload: { name: 'Mi mundo', icon: 'block:oak_planks', customIconPath: null, version: '1.21.4', loader: 'Vanilla', loaderVersion: null },
      },
      {
        label: 'an image file, an older release, a blank loader version',
        fill: async (page, app) => {
          await app.setResponse('plugin:dialog|open', { ok: 'C:\\Usuarios\\ana\\Imágenes\\portada.webp' });
          await page.click('[aria-label="Elegir icono o imagen PNG"]');
          await page.click('text=Subir imagen (.png / .jpg)');
          await page.waitForSelector('[data-icon-choice="image"]');
          assert.equal((await page.textContent('[data-icon-choice="image"]')).trim(), 'portada.webp');
          await page.click(selector);
          await page.click('[data-version="1.20.1"]');
          await page.click('[data-loader="Quilt"]');
          await page.fill('#new-instance-loader-version', '   ');
        },
        payload: { name: '', icon: 'block:oak_planks', customIconPath: 'C:\\Usuarios\\ana\\Imágenes\\portada.webp', version: '1.20.1', loader: 'Quilt', loaderVersion: null },
      },
    ];
    const app = await openApp({
      responses: { ...startupResponses(), install_minecraft_instance: { defer: true } },
      storage: { 'quarn.settings.v2': settings({ javaPath: ' /opt/jdk21/bin/java ' }) },
    });
    const { page } = app;
    try {
      for (const [index, c] of cases.entries()) {
        const created = instance({ name: c.payload.name || `${c.payload.loader} ${c.payload.version}`, version: c.payload.version, loader: c.payload.loader, loaderVersion: c.payload.loaderVersion, installed: false });
        await app.setResponse('create_instance', { ok: created });
        await openNewInstance(app);
        await page.waitForSelector(`${selector}:not([disabled])`);
        await c.fill(page, app);
        await page.press('#new-instance-name', 'Enter');
        await dialogClosed(page);
        assert.deepEqual((await app.calls('create_instance'))[index].args, { payload: c.payload }, c.label);
        // the dialog closed before the installation was asked for; it waits as queued in the library
        const order = (await app.calls()).map((x) => x.command).filter((x) => x === 'create_instance' || x === 'install_minecraft_instance');
        assert.deepEqual(order.slice(-2), ['create_instance', 'install_minecraft_instance'], c.label);
        assert.deepEqual((await app.calls('install_minecraft_instance'))[index].args, {
          instanceId: created.id,
          mcVersion: created.version,
          loader: created.loader,
          loaderVersion: created.loaderVersion,
          javaPath: '/opt/jdk21/bin/java',
        });
        await toastSays(page, `Instancia «${created.name}» creada en disco. Descargando archivos...`);
        await page.waitForSelector(`[data-view="library"] [data-instance="${created.id}"][data-state="installing"]`);
        assert.match(await page.textContent(`[data-instance="${created.id}"] [data-status]`), /Preparando descarga\.\.\.\s*0%/);
      }
    } finally {
      await app.close();
    }
  });

  test('a refused creation keeps the dialog and its values; it cannot be closed while creating', async () => {
    const app = await openApp({ responses: { ...startupResponses(), create_instance: { defer: true } } });
    const { page } = app;
    try {
      await openNewInstance(app);
      await page.waitForSelector(`${selector}:not([disabled])`);
      await page.fill('#new-instance-name', 'Con imagen');
      await page.click('[data-loader="Fabric"]');
      await page.click('button[type="submit"]');
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      assert.match(await page.textContent('button[type="submit"]'), /Creando\.\.\./);
      assert.equal(await page.isDisabled('#new-instance-name'), true, 'the whole form is disabled');
      for (const close of [() => page.keyboard.press('Escape'), () => page.mouse.click(20, 400)]) {
        await close();
        await settled(page);
        assert.ok(await page.$('[role="dialog"]'), 'stays open while creating');
      }
      await app.settle('create_instance', { err: 'La imagen seleccionada no es válida o supera los 4 MB.' });
      await page.waitForSelector('[data-error-box]');
      assert.equal(await page.textContent('[data-error-box]'), 'La imagen seleccionada no es válida o supera los 4 MB.');
      assert.equal(await page.inputValue('#new-instance-name'), 'Con imagen');
      assert.equal(await page.getAttribute('[data-loader="Fabric"]', 'aria-checked'), 'true');
      assert.equal((await app.calls('install_minecraft_instance')).length, 0);
      await page.keyboard.press('Escape');
      await dialogClosed(page);
    } finally {
      await app.close();
    }
  });

  test('"Iniciar tras instalar" starts the game once the installation reports "installed", on any tab', async () => {
    const [started, forgotten] = [instance({ name: 'Arranca', installed: false }), instance({ name: 'Falla', installed: false })];
    const app = await openApp({ responses: { ...startupResponses(), install_minecraft_instance: { defer: true }, launch_minecraft_instance: { ok: null } } });
    const { page } = app;
    try {
      for (const created of [started, forgotten]) {
        await app.setResponse('create_instance', { ok: created });
        await openNewInstance(app);
        await page.waitForSelector(`${selector}:not([disabled])`);
        await page.click('[aria-label="Iniciar tras instalar"]');
        await page.click('button[type="submit"]');
        await dialogClosed(page);
      }
      await page.click('nav [aria-label="Capturas"]');
      await app.emit('install-progress', progress(forgotten.id, 'error', { error: 'Falló la descarga.' }));
      await app.emit('install-progress', progress(forgotten.id, 'installed', { percent: 100, phase: 'Instalado' }));
      await app.setResponse('list_instances', { ok: [{ ...started, installed: true }] });
      await app.emit('install-progress', progress(started.id, 'installed', { percent: 100, phase: 'Instalado' }));
      await toastSays(page, 'Iniciando Minecraft...');
      assert.deepEqual((await app.calls('launch_minecraft_instance')).map((c) => c.args.config.instanceId), [started.id]);
    } finally {
      await app.close();
    }
  });
});

describe('instance settings', () => {
  const MEMORY_CASES = [
    // machine GB, slider end, presets offered
    [8, '8192', ['2 GB', '4 GB', '6 GB', '8 GB'], 'Sistema: 8 GB'],
    [2, '4096', ['2 GB', '4 GB'], 'Sistema: 4 GB'],
    [128, '65536', ['2 GB', '4 GB', '6 GB', '8 GB', '12 GB', '16 GB'], 'Sistema: 64 GB'],
  ];
  test('the slider ends at the machine\'s memory (4 to 64 GB) and offers only the presets that fit', async () => {
    const target = instance({ name: 'Memoria', memoryMb: 2048 });
    const app = await openApp({ responses: startupResponses({ instances: [target] }) });
    const { page } = app;
    try {
      await openLibrary(page);
      for (const [gb, max, presets, system] of MEMORY_CASES) {
        await app.setResponse('get_system_memory_gb', { ok: gb });
        await page.click('[aria-label="Ajustes y memoria RAM"]');
        await page.waitForFunction((m) => document.querySelector('input[type="range"]')?.max === m, max);
        assert.deepEqual(await page.$$eval('[data-memory-panel] button[aria-pressed]', (els) => els.map((e) => e.textContent)), presets, `${gb} GB`);
        assert.match(await page.textContent('[data-memory-panel]'), new RegExp(system));
        await page.keyboard.press('Escape');
        await dialogClosed(page);
      }
    } finally {
      await app.close();
    }
  });

  test('saves exactly what the form holds, clears what is empty, and names the saved memory', async () => {
    const cases = [
      {
        label: 'own memory typed beyond the machine',
        edit: async (page) => {
          await page.click('[aria-label="Memoria RAM personalizada"]');
          assert.equal(await page.inputValue('#instance-memory-mb'), '6144', 'starts from the global memory');
          // the machine's memory (16 GB) has answered: the slider ends there
          await page.waitForFunction(() => document.querySelector('input[type="range"]')?.max === '16384');
          await page.fill('#instance-memory-mb', '49152');
          assert.equal(await page.inputValue('input[type="range"]'), '16384', 'the slider stops at the machine');
          assert.equal((await page.textContent('[data-memory-field-label]')).trim(), 'MB (16 GB)');
          await page.fill('#instance-settings-java', '   ');
          await page.fill('#instance-settings-jvm', '  -XX:+UseG1GC  ');
        },
        payload: { memoryMb: 49152, clearMemoryMb: false, javaPath: null, clearJavaPath: true, jvmArgs: '-XX:+UseG1GC', clearJvmArgs: false },
        toast: 'Ajustes guardados para «Técnico» (48 GB RAM).',
      },
      {
        label: 'a cleared number field means 1024 MB; a preset and the slider set it too',
        edit: async (page) => {
          await page.click('[aria-label="Memoria RAM personalizada"]');
          await page.click('[data-memory-panel] button:text-is("8 GB")');
          assert.equal(await page.inputValue('#instance-memory-mb'), '8192');
          await page.fill('#instance-memory-mb', '');
          assert.match(await page.textContent('[data-memory-summary]'), /1 GB \(1024 MB\)/);
          await page.fill('#instance-settings-jvm', '');
          await page.fill('#instance-settings-name', '  Renombrada ');
        },
        payload: { name: 'Renombrada', memoryMb: 1024, clearMemoryMb: false, javaPath: '/opt/jdk/bin/java', clearJavaPath: false, jvmArgs: null, clearJvmArgs: true },
        toast: 'Ajustes guardados para «Renombrada» (1 GB RAM).',
      },
      {
        label: 'own memory off',
        edit: async () => {},
        payload: { memoryMb: null, clearMemoryMb: true, javaPath: '/opt/jdk/bin/java', clearJavaPath: false, jvmArgs: '-Xss2M', clearJvmArgs: false },
        toast: 'Ajustes guardados para «Técnico» (RAM global: 6 GB).',
      },
    ];
    // one instance for each case, all in one library
    const targets = cases.map(() => instance({ name: 'Técnico', memoryMb: null, javaPath: '/opt/jdk/bin/java', jvmArgs: '-Xss2M' }));
    const app = await openApp({
      responses: { ...startupResponses({ instances: targets }), get_system_memory_gb: { ok: 16 } },
      storage: { 'quarn.settings.v2': settings({ memoryGb: 6 }) },
    });
    const { page } = app;
    try {
      await openLibrary(page);
      for (const [index, c] of cases.entries()) {
        const target = targets[index];
        const card = `[data-instance="${target.id}"]`;
        await page.click(`${card} [aria-label="Ajustes y memoria RAM"]`);
        await page.waitForFunction(() => document.querySelector('[data-memory-panel]'));
        assert.match(await page.textContent('[role="dialog"]'), /Fabric · Minecraft 1\.21\.4/);
        assert.match(await page.textContent('[data-memory-summary]'), /Usando el ajuste global de Quarn \(6 GB\)/);
        await c.edit(page);
        const expected = { id: target.id, name: 'Técnico', ...c.payload };
        await app.setResponse('update_instance', { ok: { ...target, name: expected.name, memoryMb: expected.memoryMb } });
        await page.click('text=Guardar instancia');
        await dialogClosed(page);
        assert.deepEqual((await app.calls('update_instance')).at(-1).args, { payload: expected }, c.label);
        await toastSays(page, c.toast);
        const chip = await page.$eval(`${card} [data-memory-chip]`, (e) => [e.dataset.memoryChip, e.textContent.trim()]);
        assert.deepEqual(chip, expected.memoryMb === null ? ['global', '6 GB'] : ['own', `${expected.memoryMb / 1024} GB`], c.label);
      }
    } finally {
      await app.close();
    }
  });

  test('refuses a blank name and a memory off its steps without a call; shows the back end\'s refusal', async () => {
    const target = instance({ name: 'Mundo', memoryMb: 4096 });
    const app = await openApp({ responses: { ...startupResponses({ instances: [target] }), get_system_memory_gb: { ok: 16 }, update_instance: { err: 'La ruta de Java contiene caracteres inválidos.' } } });
    const { page } = app;
    try {
      await openLibrary(page);
      await page.click('[aria-label="Ajustes y memoria RAM"]');
      await page.waitForSelector('#instance-settings-name');
      assert.equal(await page.getAttribute('#instance-settings-name', 'maxlength'), '80');
      await page.fill('#instance-settings-name', '    ');
      await page.click('text=Guardar instancia');
      assert.equal(await page.textContent('[data-error-box]'), 'El nombre de la instancia no puede estar vacío.');
      await page.fill('#instance-settings-name', 'Mundo');
      for (const mb of ['5000', '512', '70000']) {
        await page.fill('#instance-memory-mb', mb);
        await page.click('text=Guardar instancia');
        assert.equal(await page.$eval('#instance-memory-mb', (e) => e.validity.valid), false, mb);
      }
      await settled(page);
      assert.equal((await app.calls('update_instance')).length, 0);
      await page.fill('#instance-memory-mb', '5120');
      await page.click('text=Guardar instancia');
      await page.waitForFunction(() => document.querySelector('[data-error-box]')?.textContent === 'La ruta de Java contiene caracteres inválidos.');
      assert.ok(await page.$('[role="dialog"]'), 'the dialog stays open');
      assert.equal(await page.inputValue('#instance-memory-mb'), '5120');
    } finally {
      await app.close();
    }
  });

  test('"Buscar" chooses a Java executable with the filters of the settings dialog; the path fills the field', async () => {
    const target = instance({ name: 'Java propio' });
    const app = await openApp({
      responses: { ...startupResponses({ instances: [target] }), get_system_memory_gb: { ok: 16 }, 'plugin:dialog|open': { ok: '/opt/jdk-21/bin/java' } },
    });
    const { page } = app;
    try {
      await openLibrary(page);
      await page.click('[aria-label="Ajustes y memoria RAM"]');
      await page.click('[role="dialog"] button:text-is("Buscar")');
      await page.waitForFunction(() => document.querySelector('#instance-settings-java')?.value === '/opt/jdk-21/bin/java');
      assert.deepEqual((await app.calls('plugin:dialog|open')).map((c) => c.args), [
        { title: 'Seleccionar ejecutable Java para esta instancia', multiple: false, filters: [{ name: 'Ejecutable Java', extensions: ['exe', 'bin', '*'] }] },
      ]);
    } finally {
      await app.close();
    }
  });

  test('icons: a block drops the image at once; an image is uploaded; closing waits for a request, "Cancelar" does not', async () => {
    const target = instance({ name: 'Iconos', icon: 'custom', iconDataUrl: 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==' });
    const app = await openApp({
      responses: {
        ...startupResponses({ instances: [target] }),
        get_system_memory_gb: { ok: 16 },
        update_instance: { defer: true },
        'plugin:dialog|open': { ok: '/home/u/nuevo.png' },
        set_instance_custom_icon: { ok: target },
      },
    });
    const { page } = app;
    try {
      await openLibrary(page);
      await page.click('[aria-label="Ajustes y memoria RAM"]');
      assert.equal(await page.getAttribute('[data-settings-icon]', 'data-settings-icon'), 'custom');
      await page.click('text=Bloque 3D');
      assert.equal(await page.locator('[data-block-choice][aria-pressed="true"]').count(), 0);
      await page.click('[data-block-choice="block:grass"]');
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      assert.deepEqual((await app.calls('update_instance'))[0].args, { payload: { id: target.id, icon: 'block:grass' } });
      await page.keyboard.press('Escape');
      await settled(page);
      assert.ok(await page.$('[role="dialog"]'), 'no closing while the request runs');
      await app.settle('update_instance', { ok: { ...target, icon: 'block:grass', iconDataUrl: null } });
      await page.waitForSelector('[data-settings-icon="block:grass"]');
      await page.waitForSelector('text=Bloque 3D');
      assert.equal(await toastText(page), null, 'a block brings no toast');
      await page.waitForSelector(`[data-instance="${target.id}"] svg[data-block="block:grass"]`);

      await page.click('[data-settings-icon]');
      await toastSays(page, 'Imagen actualizada para «Iconos».');
      assert.deepEqual((await app.calls('set_instance_custom_icon'))[0].args, { id: target.id, sourcePath: '/home/u/nuevo.png' });
      await page.waitForSelector('[data-settings-icon="custom"]');

      // "Cancelar" closes while a save runs; its success still reaches the library and the toast
      await app.setResponse('update_instance', { defer: true });
      await page.fill('#instance-settings-name', 'Iconos nuevos');
      await page.click('text=Guardar instancia');
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await page.click('[role="dialog"] >> text=Cancelar');
      await dialogClosed(page);
      await app.settle('update_instance', { ok: { ...target, name: 'Iconos nuevos' } });
      await toastSays(page, 'Ajustes guardados para «Iconos nuevos» (RAM global: 4 GB).');
      await page.waitForSelector(`[data-instance="${target.id}"] h3:text("Iconos nuevos")`);
    } finally {
      await app.close();
    }
  });
});

describe('instance settings, one opening after another', () => {
  test('a save answered after "Cancelar" reaches the library and the toast, not the next dialog', async () => {
    const first = instance({ name: 'Primera', lastPlayed: 2000 });
    const second = instance({ name: 'Segunda', lastPlayed: 1000, javaPath: null });
    const app = await openApp({
      responses: {
        ...startupResponses({ instances: [first, second] }),
        get_system_memory_gb: { ok: 16 },
        update_instance: { defer: true },
      },
    });
    const { page } = app;
    const openSettingsOf = async (target) => {
      await page.click(`[data-instance="${target.id}"] [aria-label="Ajustes y memoria RAM"]`);
      await page.waitForSelector('#instance-settings-name');
    };
    try {
      await openLibrary(page);
      await openSettingsOf(first);
      await page.fill('#instance-settings-name', 'Primera renombrada');
      await page.click('text=Guardar instancia');
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await page.click('[role="dialog"] >> text=Cancelar');
      await dialogClosed(page);

      await openSettingsOf(second);
      assert.equal(await page.inputValue('#instance-settings-name'), 'Segunda');
      assert.equal(await page.isEnabled('text=Guardar instancia'), true, 'the new opening is not busy');
      await app.settle('update_instance', { ok: { ...first, name: 'Primera renombrada' } });
      await toastSays(page, 'Ajustes guardados para «Primera renombrada» (RAM global: 4 GB).');
      await page.waitForSelector(`[data-instance="${first.id}"] h3:text("Primera renombrada")`);
      await settled(page);
      assert.equal(await page.locator('[role="dialog"]').count(), 1, "the second instance's dialog stays open");
      assert.equal(await page.inputValue('#instance-settings-name'), 'Segunda');
      // closing it is not refused: nothing of this opening runs
      await page.keyboard.press('Escape');
      await dialogClosed(page);
    } finally {
      await app.close();
    }
  });
});

describe('screenshots', () => {
  test('both dialogs at 1360×860 in the dark and light themes', async () => {
    const target = instance({ name: 'Supervivencia con amigos', memoryMb: 6144, javaPath: '/usr/lib/jvm/java-21/bin/java', jvmArgs: '-XX:+UseG1GC' });
    for (const theme of ['dark', 'light']) {
      const app = await openApp({
        responses: { ...startupResponses({ instances: [target] }), get_system_memory_gb: { ok: 16 } },
        storage: { 'quarn.settings.v2': settings({ theme }) },
      });
      const { page } = app;
      try {
        await page.evaluate(() => document.fonts.ready);
        await openNewInstance(app);
        await page.waitForSelector(`${selector}:not([disabled])`);
        await page.fill('#new-instance-name', 'Aventura en el Nether');
        await page.click('[data-loader="Fabric"]');
        await settled(page);
        await page.screenshot({ path: path.join(artifactsDir, `dialog-mock-${theme}-new-instance.png`) });
        await page.click(selector);
        await settled(page);
        await page.screenshot({ path: path.join(artifactsDir, `dialog-mock-${theme}-new-instance-versions.png`) });
        await page.keyboard.press('Escape');
        await dialogClosed(page);
        await openLibrary(page);
        await page.click('[aria-label="Ajustes y memoria RAM"]');
        await page.waitForFunction(() => document.querySelector('input[type="range"]')?.max === '16384');
        await settled(page);
        await page.screenshot({ path: path.join(artifactsDir, `dialog-mock-${theme}-instance-settings.png`) });
        assert.deepEqual(app.errors, []);
      } finally {
        await app.close();
      }
    }
  });
});
