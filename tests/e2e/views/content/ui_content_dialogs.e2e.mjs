// Installing from the content centre against a mock bridge: the path each project type takes,
// one operation at a time, the modpack version picker and the mod-needs-loader dialog with the
// commands and payloads of both catalogues.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, openApp, settled, startupResponses } from '../harness.mjs';
import { compatibility, hit, modpackVersions, versionEntry } from '../content_fixtures.mjs';
import { toastSays } from '../views.mjs';
import { openTab, presentViewName } from '../../lib/view_area.mjs';

after(closeHarness);

const settings = (fields) => ({ language: 'es', compact: false, motion: false, javaPath: '', memoryGb: 4, ...fields });
const fabric = instance({ name: 'Técnico', loader: 'Fabric', version: '1.21.4' });
const vanilla = instance({ name: 'Clásico', loader: 'Vanilla', version: '1.20.1' });
const forge = instance({ name: 'Industrial', loader: 'Forge', version: '1.20.1' });

// One hit of every type; Modrinth ids are text, CurseForge ids digits.
const TYPES = ['modpack', 'mod', 'shader', 'resourcepack', 'datapack', 'world'];
const MODRINTH_IDS = ['MPACK001', 'MODMOD01', 'SHADER01', 'RESPCK01', 'DATAPK01', 'WORLD001'];
const hitsOf = (source) =>
  TYPES.map((type, i) =>
    hit({ project_id: source === 'curseforge' ? String(300100 + i) : MODRINTH_IDS[i], title: `Proyecto ${type}`, project_type: type }),
  );
const idOf = (source, type) => hitsOf(source)[TYPES.indexOf(type)].project_id;

async function openContent({ source = 'modrinth', instances = [fabric, vanilla, forge], responses = {}, javaPath = '' } = {}) {
  const app = await openApp({ responses: startupResponses({ instances }), storage: { 'quarn.settings.v2': settings({ javaPath }) } });
  const { page } = app;
  // The view's answers go in after loading: the page's address has no room for long ones.
  const answers = {
    has_curseforge_api_key: { ok: true },
    fetch_minecraft_versions: { err: 'sin red' },
    search_modrinth: { ok: { hits: hitsOf('modrinth'), total_hits: 6 } },
    search_curseforge: { ok: { hits: hitsOf('curseforge'), total_hits: 6 } },
    ...responses,
  };
  for (const [command, answer] of Object.entries(answers)) await app.setResponse(command, answer);
  await openTab(page, 'content');
  if (source === 'curseforge') await page.click('[aria-label="Catálogo"] button:has-text("CurseForge")');
  await page.waitForSelector(`[data-hit="${idOf(source, 'world')}"]`);
  return {
    ...app,
    install: (type) => page.click(`[data-hit="${idOf(source, type)}"] button`),
    toast: (text) => toastSays(page, text),
    target: (i) => page.selectOption('select[aria-label="Instalar en"]', i.id),
    argsOf: async (command) => (await app.calls(command)).map((c) => c.args),
  };
}

const installCommand = { modrinth: 'install_modrinth_content', curseforge: 'install_curseforge_content' };

describe('install paths', () => {
  for (const source of ['modrinth', 'curseforge']) {
    test(`${source}: content goes into the target, a mod without a loader target is inspected, a modpack lists its versions`, async () => {
      const app = await openContent({
        source,
        responses: {
          [installCommand[source]]: { ok: { message: 'Contenido instalado y verificado (1 archivos nuevos).', filesInstalled: 1 } },
          [source === 'curseforge' ? 'inspect_curseforge_project' : 'inspect_modrinth_project']: { ok: compatibility() },
          [source === 'curseforge' ? 'list_curseforge_versions' : 'list_modrinth_versions']: { ok: [versionEntry()] },
        },
      });
      const { page } = app;
      const id = (type) => (source === 'curseforge' ? Number(idOf(source, type)) : idOf(source, type));
      const request = (type, target) => ({ projectId: id(type), instanceId: target.id, version: target.version, loader: target.loader });
      const sent = async () => {
        const args = await app.argsOf(installCommand[source]);
        return source === 'curseforge' ? args : args.map((a) => a.request);
      };
      try {
        await page.click('[aria-label="Tipo"] button:text-is("Mod")');
        await page.waitForSelector('select[aria-label="Instalar en"]');
        assert.equal(await page.$eval('select[aria-label="Instalar en"]', (s) => s.selectedOptions[0].textContent), 'Técnico (Fabric 1.21.4)');

        await app.install('resourcepack');
        await app.toast('Proyecto resourcepack: Contenido instalado y verificado (1 archivos nuevos).');
        await app.install('mod');
        await page.waitForFunction(([c]) => window.__mock.calls.filter((x) => x.command === c).length === 2, [installCommand[source]]);
        await app.target(forge);
        await app.install('world');
        await page.waitForFunction(([c]) => window.__mock.calls.filter((x) => x.command === c).length === 3, [installCommand[source]]);
        assert.deepEqual(await sent(), [request('resourcepack', fabric), request('mod', fabric), request('world', forge)]);

        // a Vanilla target: the mod is inspected and the dialog offers the switch
        await app.target(vanilla);
        await app.install('mod');
        await page.waitForSelector('[data-loader-dialog]');
        const inspect = source === 'curseforge' ? 'inspect_curseforge_project' : 'inspect_modrinth_project';
        assert.deepEqual(await app.argsOf(inspect), [{ projectId: id('mod') }]);
        assert.match(await page.textContent('[data-loader-dialog]'), /La instancia «Clásico» es Vanilla\. Elige cómo quieres instalar este mod:/);
        await page.click('[role="dialog"] button:text-is("Cancelar")');
        await page.waitForSelector('[data-loader-dialog]', { state: 'detached' });

        await app.install('modpack');
        await page.waitForSelector('[data-version-picker]');
        const versions = source === 'curseforge' ? 'list_curseforge_versions' : 'list_modrinth_versions';
        assert.deepEqual(await app.argsOf(versions), [{ projectId: id('modpack') }]);
        assert.equal(
          await page.textContent('[role="dialog"] h2 + p'),
          `Elige la versión del modpack (${source === 'curseforge' ? 'CurseForge' : 'Modrinth'})`,
        );
        await page.keyboard.press('Escape');
        await page.waitForSelector('[data-version-picker]', { state: 'detached' });

        await app.setResponse(installCommand[source], { err: 'No existe una versión compatible para Minecraft 1.20.1 (vanilla).' });
        await app.install('shader');
        await app.toast('No se pudo instalar Proyecto shader: No existe una versión compatible para Minecraft 1.20.1 (vanilla).');
      } finally {
        await app.close();
      }
    });
  }

  test('without instances only mods and modpacks can be installed; a mod offers only a new instance', async () => {
    const app = await openContent({ instances: [], responses: { inspect_modrinth_project: { ok: compatibility({ supportedLoaders: [], gameVersions: [], recommendedLoader: null, recommendedGameVersion: null }) } } });
    const { page } = app;
    try {
      await page.click('[aria-label="Tipo"] button:text-is("Shader")');
      await page.waitForSelector(`[data-hit="${idOf('modrinth', 'world')}"]`);
      const disabled = await page.$$eval('[data-hit]', (cards) => cards.map((c) => [c.dataset.projectType, c.querySelector('button').disabled]));
      assert.deepEqual(Object.fromEntries(disabled), { modpack: false, mod: false, shader: true, resourcepack: true, datapack: true, world: true });
      assert.equal(await page.$eval('select[aria-label="Instalar en"]', (s) => s.value), '');

      await app.install('mod');
      await page.waitForSelector('[data-loader-dialog]');
      assert.match(await page.textContent('[data-loader-dialog]'), /Aún no tienes una instancia con cargador seleccionada\. Crea una compatible en 1 clic:/);
      assert.equal(await page.locator('[data-upgrade]').count(), 0);
      assert.equal(await page.locator('[role="group"][aria-label="Cargador compatible"]').count(), 0, 'no loader buttons without supported loaders');
      assert.match(await page.textContent('[data-create]'), /^Crear nueva instancia compatible \(Fabric 1\.21\.4\)Crea una instancia nueva lista con Fabric y el mod instalado$/);
    } finally {
      await app.close();
    }
  });
});

describe('one operation at a time', () => {
  test('a running install marks its card and holds every install button and the target; a busy target refuses', async () => {
    const app = await openContent({ responses: { install_modrinth_content: { defer: true } } });
    const { page } = app;
    const buttons = () => page.$$eval('[data-hit] button', (b) => b.map((x) => x.disabled));
    try {
      await page.click('[aria-label="Tipo"] button:text-is("Mod")');
      await page.waitForSelector('select[aria-label="Instalar en"]');
      await app.install('datapack');
      await page.waitForSelector(`[data-hit="${idOf('modrinth', 'datapack')}"] button:has-text("Cargando...")`);
      assert.deepEqual(await buttons(), [true, true, true, true, true, true]);
      assert.equal(await page.isDisabled('select[aria-label="Instalar en"]'), true);
      await app.settle('install_modrinth_content', { ok: { message: 'Listo.' } });
      await app.toast('Proyecto datapack: Listo.');
      assert.deepEqual(await buttons(), [false, false, false, false, false, false]);

      // the shell's install progress of the target: queued and installing hold it, installed frees it
      for (const [status, type, text] of [
        ['queued', 'shader', 'Espera a que termine la instalación actual de esa instancia.'],
        ['installing', 'mod', 'Espera a que termine la instalación de esa instancia.'],
      ]) {
        await app.emit('install-progress', { instanceId: fabric.id, status, phase: 'Librerías', percent: 20, currentFile: '', error: null });
        // the view has the new progress before the button is pressed
        await settled(page);
        await app.install(type);
        await app.toast(text);
      }
      await app.emit('install-progress', { instanceId: fabric.id, status: 'installed', phase: 'Listo', percent: 100, currentFile: '', error: null });
      await settled(page);
      await app.setResponse('install_modrinth_content', { ok: { message: 'Listo de nuevo.' } });
      await app.install('shader');
      await app.toast('Proyecto shader: Listo de nuevo.');
      assert.equal((await app.calls('install_modrinth_content')).length, 2);
    } finally {
      await app.close();
    }
  });
});

describe('modpack version picker', () => {
  test('opens with the view\'s version filter, filters in any case, and installs the chosen entry as a new instance', async () => {
    const versions = [
      versionEntry({ id: 'VERS0001', name: 'Aventura 3.0', versionNumber: '3.0', gameVersions: ['1.21.4'], loaders: ['neoforge'] }),
      versionEntry({ id: 'VERS0002', name: 'Aventura 2.4 para 1.20.1', versionNumber: '2.4', gameVersions: ['1.20.4'], loaders: ['forge'], channel: 'beta' }),
      versionEntry({ id: 'VERS0003', name: 'Aventura 2.3', versionNumber: '2.3', gameVersions: ['1.20.1', '1.20'], loaders: ['fabric'], channel: 'alpha' }),
      versionEntry({ id: 'VERS0004', name: 'Aventura 2.2', versionNumber: '2.2+1.20.1', gameVersions: ['1.19.2'], loaders: ['quilt'], publishedAt: '' }),
    ];
    const app = await openContent({
      javaPath: '  /opt/jdk-21/bin/java ',
      responses: {
        list_modrinth_versions: { ok: versions },
        install_modrinth_modpack: { defer: true },
        list_instances: { ok: [fabric, vanilla, forge] },
      },
    });
    const { page } = app;
    const listed = () => page.$$eval('[data-version]', (rows) => rows.map((r) => r.dataset.version));
    try {
      await page.selectOption('select[aria-label="Versión"]', '1.20.1');
      await page.waitForSelector(`[data-hit="${idOf('modrinth', 'modpack')}"]`);
      await app.install('modpack');
      await page.waitForSelector('[data-version-picker]');
      assert.equal(await page.textContent('[role="dialog"] h2'), 'Instalar Proyecto modpack');
      assert.equal(await page.inputValue('[aria-label="Filtrar versiones"]'), '1.20.1');
      assert.deepEqual(await listed(), ['VERS0002', 'VERS0003', 'VERS0004']);
      // the first entry of the answer is chosen even while the filter hides it
      assert.deepEqual(await page.$$eval('[data-version][aria-pressed="true"]', (r) => r.map((x) => x.dataset.version)), []);
      const row = await page.textContent('[data-version="VERS0003"]');
      assert.match(row, /^Aventura 2\.3ALPHAMC 1\.20\.1MC 1\.20Fabric\d\d [a-z]{3} 2024$/);
      assert.match(await page.textContent('[data-version="VERS0004"]'), /^Aventura 2\.2RELEASEMC 1\.19\.2Quilt$/);

      await page.fill('[aria-label="Filtrar versiones"]', 'FABRIC');
      assert.deepEqual(await listed(), ['VERS0003']);
      await page.click('[data-version="VERS0003"]');
      await page.fill('[aria-label="Filtrar versiones"]', 'zzz');
      await page.waitForSelector('[data-no-versions]:text-is("Ninguna versión coincide con ese filtro.")');
      await page.click('button:has-text("Instalar versión seleccionada")');
      await page.waitForSelector('[data-version-picker]', { state: 'detached' });
      await app.toast('Instalando «Proyecto modpack» y creando su instancia con icono oficial...');
      assert.deepEqual(await app.argsOf('install_modrinth_modpack'), [
        { projectId: idOf('modrinth', 'modpack'), versionId: 'VERS0003', javaPath: '/opt/jdk-21/bin/java' },
      ]);
      assert.equal(await page.isDisabled(`[data-hit="${idOf('modrinth', 'mod')}"] button`), true);

      const reloads = (await app.calls('list_instances')).length;
      await app.settle('install_modrinth_modpack', { ok: { instance: fabric, message: 'Modpack instalado: Técnico' } });
      await app.toast('Modpack instalado: Técnico');
      await page.waitForSelector('main[aria-label="Biblioteca"]');
      assert.equal((await app.calls('list_instances')).length, reloads + 1);
    } finally {
      await app.close();
    }
  });

  test('CurseForge sends the file id as a number; failures, an empty list and a failed list are reported', async () => {
    const app = await openContent({
      source: 'curseforge',
      responses: {
        list_curseforge_versions: { ok: [versionEntry({ id: '5123456', name: 'Pack 1.2' }), versionEntry({ id: '5000001', name: 'Pack 1.1' })] },
        install_curseforge_modpack: { err: 'El archivo del modpack no tiene manifest.json.' },
      },
    });
    const { page } = app;
    const title = 'Proyecto modpack';
    try {
      await app.install('modpack');
      await page.waitForSelector('[data-version="5123456"][aria-pressed="true"]');
      await page.click('button:has-text("Instalar versión seleccionada")');
      await app.toast(`Error instalando modpack «${title}»: El archivo del modpack no tiene manifest.json.`);
      assert.deepEqual(await app.argsOf('install_curseforge_modpack'), [{ projectId: Number(idOf('curseforge', 'modpack')), fileId: 5123456, javaPath: null }]);
      await page.waitForSelector(`[data-hit="${idOf('curseforge', 'modpack')}"] button:not([disabled])`);
      await settled(page);
      assert.equal(await presentViewName(page), 'content', 'a failed modpack leaves the view as it was');

      for (const [answer, text] of [
        [{ ok: [] }, `No se encontraron versiones descargables para «${title}».`],
        [{ err: 'El servidor remoto devolvió HTTP 404 Not Found' }, `Error obteniendo versiones de «${title}»: El servidor remoto devolvió HTTP 404 Not Found`],
      ]) {
        await app.setResponse('list_curseforge_versions', answer);
        await app.install('modpack');
        await app.toast(text);
        assert.equal(await page.locator('[data-version-picker]').count(), 0);
      }
    } finally {
      await app.close();
    }
  });

  test('a long version list draws only the rows in view', async () => {
    const app = await openContent({ responses: { list_modrinth_versions: { ok: modpackVersions(40) } } });
    const { page } = app;
    try {
      await app.install('modpack');
      await page.waitForSelector('[data-version-list] [data-version]');
      await settled(page);
      const drawn = await page.$$eval('[data-version]', (r) => r.length);
      assert.ok(drawn < 20, `${drawn} rows drawn of 40`);
      await page.$eval('[data-version-list]', (el) => {
        el.scrollTop = el.scrollHeight;
      });
      await page.waitForSelector('[data-version="V0000001"]');
      assert.equal(await page.locator('[data-version="V0000040"]').count(), 0);
    } finally {
      await app.close();
    }
  });
});

describe('mod-needs-loader dialog', () => {
  for (const source of ['modrinth', 'curseforge']) {
    test(`${source}: switches the Vanilla instance to the chosen loader and stays; or creates a compatible instance and moves to the library`, async () => {
      const cf = source === 'curseforge';
      const commands = cf
        ? { inspect: 'inspect_curseforge_project', upgrade: 'install_cf_mod_with_loader_upgrade', create: 'create_compatible_instance_and_install_cf_mod' }
        : { inspect: 'inspect_modrinth_project', upgrade: 'install_mod_with_loader_upgrade', create: 'create_compatible_instance_and_install_mod' };
      const app = await openContent({
        source,
        javaPath: ' /usr/bin/java',
        responses: {
          [commands.inspect]: { ok: compatibility({ gameVersions: ['1.21.4', '1.20.1'] }) },
          [commands.upgrade]: { defer: true },
          [commands.create]: { err: 'No existe una versión compatible para Minecraft 1.20.1 (quilt).' },
        },
      });
      const { page } = app;
      const projectId = cf ? Number(idOf(source, 'mod')) : idOf(source, 'mod');
      try {
        await page.click('[aria-label="Tipo"] button:text-is("Mod")');
        await page.waitForSelector('select[aria-label="Instalar en"]');
        await app.target(vanilla);
        await app.install('mod');
        await page.waitForSelector('[data-loader-dialog]');
        assert.deepEqual(
          await page.$$eval('[aria-label="Cargador compatible"] button', (b) => b.map((x) => [x.textContent, x.getAttribute('aria-pressed')])),
          [['Fabric', 'true'], ['Quilt', 'false'], ['NeoForge', 'false']],
        );
        await page.click('[aria-label="Cargador compatible"] button:text-is("Quilt")');
        assert.match(await page.textContent('[data-upgrade]'), /^Instalar Quilt en «Clásico»Actualiza esta instancia a Quilt e instala el mod en mods\/$/);
        // the Vanilla instance's own game version is offered when the mod supports it
        assert.match(await page.textContent('[data-create]'), /^Crear nueva instancia compatible \(Quilt 1\.20\.1\)/);
        const reloads = (await app.calls('list_instances')).length;
        await page.click('[data-upgrade]');
        await page.waitForSelector('[data-loader-dialog]', { state: 'detached' });
        await app.toast('Instalando Quilt en «Clásico» y descargando Proyecto mod...');
        await app.settle(commands.upgrade, { ok: { message: 'Contenido instalado y verificado (2 archivos nuevos).' } });
        await app.toast('Quilt añadido a «Clásico». Proyecto mod: Contenido instalado y verificado (2 archivos nuevos).');
        assert.deepEqual(await app.argsOf(commands.upgrade), [{ instanceId: vanilla.id, projectId, targetLoader: 'Quilt', javaPath: '/usr/bin/java' }]);
        assert.equal((await app.calls('list_instances')).length, reloads + 1);
        assert.ok(await page.$('main[aria-label="Centro de contenido"]'), 'a loader switch stays in the content centre');

        // the same mod again: a failing compatible instance, then a failing switch
        await app.install('mod');
        await page.waitForSelector('[data-loader-dialog]');
        await page.click('[data-create]');
        await app.toast('Error creando instancia compatible: No existe una versión compatible para Minecraft 1.20.1 (quilt).');
        assert.deepEqual(await app.argsOf(commands.create), [{ projectId, mcVersion: '1.20.1', loader: 'Fabric', javaPath: '/usr/bin/java' }]);
        await app.setResponse(commands.upgrade, { err: 'Ya hay una instalación en curso para esta instancia.' });
        await page.waitForSelector(`[data-hit="${idOf(source, 'mod')}"] button:not([disabled])`);
        await app.install('mod');
        await page.click('[data-upgrade]');
        await app.toast('Error actualizando instancia: Ya hay una instalación en curso para esta instancia.');

        await app.setResponse(commands.create, { defer: true });
        await page.waitForSelector(`[data-hit="${idOf(source, 'mod')}"] button:not([disabled])`);
        await app.install('mod');
        await page.click('[data-create]');
        await app.toast('Creando instancia Fabric 1.20.1 e instalando Proyecto mod...');
        await app.settle(commands.create, { ok: { instance: fabric, message: 'Instancia «Sodium 1.20.1» creada con el mod.' } });
        await app.toast('Instancia «Sodium 1.20.1» creada con el mod.');
        await page.waitForSelector('main[aria-label="Biblioteca"]');
      } finally {
        await app.close();
      }
    });
  }
});
