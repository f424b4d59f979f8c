// The library view against a mock bridge: every state of a card and a row, the actions and
// the calls they make, search, sort and layout, the empty states, the icon picker, the delete
// confirmation, the import of a local modpack, 200 instances, and its look in every theme.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { artifactsDir } from '../../lib/app.mjs';
import { openTab } from '../../lib/view_area.mjs';
import { findLowContrast } from '../contrast.mjs';
import { closeHarness, instance, openApp, settled, startupResponses } from '../harness.mjs';
import { dialog, dialogClosed, openLibrary, progress, settings, toastText, toastSays } from '../views.mjs';

after(closeHarness);

const card = (id) => `[data-instance="${id}"]`;
const DAY = 86_400_000;

// One instance in each state a card can be in, with the main action each must offer.
function statesLibrary() {
  const list = {
    ready: instance({ name: 'Lista', installed: true, lastPlayed: Date.UTC(2025, 2, 9, 12) }),
    pending: instance({ name: 'Pendiente', installed: false }),
    queued: instance({ name: 'En cola', installed: false }),
    installing: instance({ name: 'Instalando', installed: true }),
    failed: instance({ name: 'Fallida', installed: true }),
    running: instance({ name: 'En marcha', installed: true }),
  };
  return list;
}

const EXPECTED = [
  // state, main action, its text, delete enabled, status text (a pattern)
  ['ready', 'play', 'Jugar', true, /^Jugado el 9 mar$/],
  ['pending', 'install', 'Instalar', true, /Lista para explorar\s*Pendiente/],
  ['queued', 'play', '0%', false, /^Iniciando instalación\.\.\.\s*0%$/],
  ['installing', 'play', '42%', false, /^Descargando librerías\s*42%$/],
  ['failed', 'retry', 'Reintentar', true, /^No se pudo descargar client\.jar\.$/],
  ['running', 'stop', 'Detener', false, /Lista para explorar/],
];

async function showStates(app, list) {
  await openLibrary(app.page);
  await app.page.click(`${card(list.queued.id)} [data-main-action="install"]`);
  await app.emit('install-progress', progress(list.installing.id, 'installing', { percent: 42 }));
  await app.emit('install-progress', progress(list.failed.id, 'error', { error: 'No se pudo descargar client.jar.' }));
  await app.page.waitForSelector(`${card(list.failed.id)}[data-state="failed"]`);
}

describe('cards and rows', () => {
  test('each state shows its status and offers its one main action, in the grid and in the list', async () => {
    const list = statesLibrary();
    const app = await openApp({
      responses: { ...startupResponses({ instances: Object.values(list), running: [list.running.id] }), install_minecraft_instance: { defer: true } },
    });
    const { page } = app;
    try {
      await showStates(app, list);
      for (const layout of ['grid', 'list']) {
        if (layout === 'list') await page.click('[aria-label="Vista en lista"]');
        await page.waitForSelector(`[data-instance-list="${layout}"]`);
        for (const [state, action, text, canDelete, status] of EXPECTED) {
          const c = page.locator(card(list[state].id));
          const label = `${layout} ${state}`;
          assert.equal(await c.getAttribute('data-state'), state === 'queued' ? 'installing' : state, label);
          const main = c.locator('[data-main-action]');
          assert.equal(await main.getAttribute('data-main-action'), action, label);
          assert.equal((await main.textContent()).trim(), text, label);
          assert.equal(await main.isEnabled(), !['queued', 'installing'].includes(state), label);
          assert.equal(await c.locator('[aria-label="Eliminar instancia"]').isEnabled(), canDelete, label);
          const shown = (await c.locator('[data-status]').textContent()).trim();
          assert.match(shown, status, label);
        }
        // a running instance is outlined in green
        const outline = await page.$eval(card(list.running.id), (el) => getComputedStyle(el).borderTopColor);
        assert.match(outline, /rgba?\(52, 211, 153/);
      }
    } finally {
      await app.close();
    }
  });

  test('the actions call the back end with the exact arguments and report the outcome', async () => {
    const list = statesLibrary();
    const app = await openApp({
      responses: {
        ...startupResponses({ instances: Object.values(list), running: [list.running.id] }),
        install_minecraft_instance: { defer: true },
        launch_minecraft_instance: { ok: null },
        stop_minecraft_instance: { ok: true },
        open_instance_folder: { err: 'No se pudo abrir la carpeta de la instancia: sin gestor de archivos' },
      },
      storage: { 'quarn.settings.v2': settings({ javaPath: '  /opt/jdk/bin/java ', memoryGb: 6 }) },
    });
    const { page } = app;
    try {
      await showStates(app, list);
      await page.click(`${card(list.ready.id)} [data-main-action="play"]`);
      await toastSays(page, 'Iniciando Lista...');
      assert.deepEqual((await app.calls('launch_minecraft_instance'))[0].args, {
        config: { instanceId: list.ready.id, accountId: 'acc-offline', ramMb: 6144, javaPath: '/opt/jdk/bin/java' },
      });

      await page.click(`${card(list.running.id)} [data-main-action="stop"]`);
      await toastSays(page, 'Señal de detención enviada a Minecraft.');
      assert.deepEqual((await app.calls('stop_minecraft_instance'))[0].args, { instanceId: list.running.id });

      // install and retry queue the card at once and send the record's own version and loader
      for (const target of [list.pending, list.failed]) {
        await page.click(`${card(target.id)} [data-main-action]`);
        await page.waitForSelector(`${card(target.id)}[data-state="installing"]`);
        assert.match(await page.textContent(`${card(target.id)} [data-install-progress]`), /Iniciando instalación\.\.\.\s*0%/);
        const call = (await app.calls('install_minecraft_instance')).at(-1);
        assert.deepEqual(call.args, { instanceId: target.id, mcVersion: '1.21.4', loader: 'Fabric', loaderVersion: null, javaPath: '/opt/jdk/bin/java' });
      }

      await page.click(`${card(list.ready.id)} [aria-label="Abrir carpeta"]`);
      await toastSays(page, 'No se pudo abrir la carpeta de la instancia: sin gestor de archivos');
      assert.deepEqual((await app.calls('open_instance_folder'))[0].args, { id: list.ready.id });

      // "Ajustes y memoria RAM" and the memory chip both open the instance's settings
      for (const opener of ['[aria-label="Ajustes y memoria RAM"]', '[title="Configurar RAM y Java"]']) {
        await page.click(`${card(list.ready.id)} ${opener}`);
        assert.equal(await dialog(page).locator('h2').textContent(), 'Configuración de instancia');
        await page.keyboard.press('Escape');
        await dialogClosed(page);
      }
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('the memory chip shows the global memory, or the own memory highlighted', async () => {
    const plain = instance({ name: 'Global' });
    const own = instance({ name: 'Propia', memoryMb: 4608 });
    const app = await openApp({
      responses: startupResponses({ instances: [plain, own] }),
      storage: { 'quarn.settings.v2': settings({ memoryGb: 6 }) },
    });
    try {
      await openLibrary(app.page);
      const chip = (i) => app.page.$eval(`${card(i.id)} [data-memory-chip]`, (e) => [e.dataset.memoryChip, e.textContent.trim()]);
      assert.deepEqual(await chip(plain), ['global', '6 GB']);
      assert.deepEqual(await chip(own), ['own', '4.5 GB']);
    } finally {
      await app.close();
    }
  });
});

describe('search, sort, layout and empty states', () => {
  test('search filters over name, version and loader; the sorts and layouts rebuild the list', async () => {
    const now = Date.now();
    const list = [
      instance({ name: 'Bosque', version: '1.20.1', loader: 'Forge', createdAt: now - 30 * DAY, lastPlayed: now - DAY }),
      instance({ name: 'Aldea', version: '1.21.4', loader: 'NeoForge', createdAt: now - 1000 }),
      instance({ name: 'Cueva', version: '1.19.2', loader: 'Vanilla', createdAt: now - 3 * DAY }),
    ];
    const app = await openApp({ responses: startupResponses({ instances: list }) });
    const { page } = app;
    const names = () => page.$$eval('[data-instance] h3', (els) => els.map((e) => e.textContent));
    try {
      await openLibrary(page);
      assert.deepEqual(await names(), ['Aldea', 'Bosque', 'Cueva'], 'last played; a never played one counts with its creation');
      for (const [search, expected] of [
        ['neoforge', ['Aldea']],
        ['1.20.1 for', ['Bosque']],
        ['forge 1.20.1', []],
        ['FORGE', ['Aldea', 'Bosque']],
        ['', ['Aldea', 'Bosque', 'Cueva']],
      ]) {
        await page.fill('[aria-label="Buscar instancias"]', search);
        await settled(page);
        assert.deepEqual(await names(), expected, search);
      }
      await page.selectOption('[aria-label="Ordenar instancias"]', 'name');
      await settled(page);
      assert.deepEqual(await names(), ['Aldea', 'Bosque', 'Cueva']);
      await page.selectOption('[aria-label="Ordenar instancias"]', 'newest');
      await settled(page);
      assert.deepEqual(await names(), ['Aldea', 'Cueva', 'Bosque']);
      await page.click('[aria-label="Vista en lista"]');
      assert.equal(await page.getAttribute('[aria-label="Vista en lista"]', 'aria-pressed'), 'true');
      assert.equal(await page.getAttribute('[data-instance-list]', 'data-instance-list'), 'list');

      await page.fill('[aria-label="Buscar instancias"]', 'nada de esto');
      await page.waitForSelector('[data-library-empty="search"]');
      assert.match(await page.textContent('[data-library-empty]'), /Sin resultados\s*Prueba otro término de búsqueda\./);
      assert.equal(await page.locator('[data-library-empty] .sk-btn-primary').count(), 0);

      // the view's own state does not survive a change of tab
      await page.click('nav [aria-label="Centro de quarn"]');
      await openLibrary(page);
      assert.equal(await page.inputValue('[aria-label="Buscar instancias"]'), '');
      assert.equal(await page.getAttribute('[data-instance-list]', 'data-instance-list'), 'grid');
    } finally {
      await app.close();
    }
  });

  test('only a mod loader draws its mark: a Vanilla card, row and loader choice show none', async () => {
    const vanilla = instance({ name: 'Puro', loader: 'Vanilla' });
    const forge = instance({ name: 'Forjado', loader: 'Forge' });
    for (const theme of ['dark', 'light']) {
      const app = await openApp({
        responses: { ...startupResponses({ instances: [vanilla, forge] }), fetch_minecraft_versions: { ok: [] } },
        storage: { 'quarn.settings.v2': settings({ theme }) },
      });
      const { page } = app;
      // the marks of a card, the instance's own icon aside
      const marks = (target) =>
        page.$eval(`[data-instance="${target.id}"]`, (card) =>
          [...card.querySelectorAll('[data-loader-mark], svg[data-block]')]
            .filter((mark) => !mark.closest('[title="Cambiar icono o subir imagen PNG"]'))
            .map((mark) => mark.getAttribute('data-loader-mark') ?? mark.getAttribute('data-block')),
        );
      try {
        await openLibrary(page);
        for (const [label, layout] of [['Vista en cuadrícula', 'grid'], ['Vista en lista', 'list']]) {
          await page.click(`[aria-label="${label}"]`);
          await settled(page);
          assert.deepEqual(await marks(vanilla), [], label);
          assert.deepEqual(await marks(forge), ['forge'], label);
          await page.screenshot({ path: path.join(artifactsDir, `library-mock-${theme}-${layout}-vanilla-1360x860.png`) });
        }
        await page.click('[data-view="library"] header button:has-text("Nueva instancia")');
        await page.waitForSelector('[data-loader="Vanilla"]');
        assert.equal(await page.locator('[data-loader="Vanilla"] svg').count(), 0);
        assert.equal(await page.locator('[data-loader="Fabric"] [data-loader-mark="fabric"]').count(), 1);
      } finally {
        await app.close();
      }
    }
  });

  test('an empty library invites to create the first instance; nothing shows before the list answers', async () => {
    const app = await openApp({ responses: { ...startupResponses({ instances: [] }), list_instances: { defer: true } } });
    const { page } = app;
    try {
      await openTab(page, 'library');
      await settled(page);
      assert.equal(await page.locator('[data-library-empty]').count(), 0, 'no empty state before the first answer');
      await app.settle('list_instances', { ok: [] });
      await page.waitForSelector('[data-library-empty="library"]');
      assert.match(await page.textContent('[data-library-empty]'), /Tu biblioteca está vacía\s*Crea tu primera instancia o importa un archivo \.mrpack para despegar\./);
      await page.click('[data-library-empty] >> text=Nueva instancia');
      assert.equal(await dialog(page).locator('h2').textContent(), 'Nueva instancia');
    } finally {
      await app.close();
    }
  });

  test('200 instances: only the visible cards are built, scrolling reaches the last, filtering stays in bounds', async () => {
    const loaders = ['Vanilla', 'Fabric', 'Forge', 'NeoForge', 'Quilt'];
    const many = Array.from({ length: 200 }, (_, i) =>
      instance({
        name: i % 17 === 0 ? `Mundo ${i} con un nombre larguísimo que no cabe en ninguna tarjeta de la biblioteca` : `Mundo ${i}`,
        loader: loaders[i % 5],
        version: `1.${16 + (i % 6)}.${i % 3}`,
        createdAt: 1_700_000_000_000 + i * 1000,
      }),
    );
    // 200 records are too long for the page address: the list is answered after the load
    const app = await openApp({ responses: { ...startupResponses(), list_instances: { defer: true } } });
    const { page } = app;
    try {
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await app.settle('list_instances', { ok: many });
      for (const [width, height] of [[1000, 660], [1920, 1080]]) {
        await page.setViewportSize({ width, height });
        await openLibrary(page);
        for (const layout of ['grid', 'list']) {
          await page.click(layout === 'grid' ? '[aria-label="Vista en cuadrícula"]' : '[aria-label="Vista en lista"]');
          await page.waitForSelector(`[data-instance-list="${layout}"] [data-instance]`);
          const built = await page.$$eval('[data-instance]', (els) => els.length);
          assert.ok(built > 0 && built < 60, `${width} ${layout}: ${built} cards built`);
          const fit = await page.evaluate(() => {
            const scroller = document.querySelector('[data-instance-list]');
            const titles = [...document.querySelectorAll('[data-instance] h3')];
            return {
              horizontal: scroller.scrollWidth - scroller.clientWidth,
              cutWithoutOverflow: titles.every((t) => t.getBoundingClientRect().right <= t.closest('[data-instance]').getBoundingClientRect().right),
            };
          });
          assert.equal(fit.horizontal, 0, `${width} ${layout}: no sideways scrolling`);
          assert.ok(fit.cutWithoutOverflow, `${width} ${layout}: long names stay in their card`);
          // the newest instance (first by the default sort) is at the top, the oldest at the end
          await page.$eval('[data-instance-list]', (el) => el.scrollTo(0, el.scrollHeight));
          await page.waitForSelector(card(many[0].id));
          await page.$eval('[data-instance-list]', (el) => el.scrollTo(0, 0));
          await page.waitForSelector(card(many[199].id));
        }
        await page.fill('[aria-label="Buscar instancias"]', 'quilt');
        await page.waitForFunction(() => document.querySelectorAll('[data-instance]').length > 0);
        const loadersShown = await page.$$eval('[data-instance] h3 + *', (els) => [...new Set(els.map((e) => e.textContent.replace(/[^A-Za-z]/g, '').replace(/\d/g, '')))]);
        assert.ok(loadersShown.every((l) => /Quilt/.test(l)), `only Quilt instances: ${loadersShown}`);
        await page.fill('[aria-label="Buscar instancias"]', '');
      }
    } finally {
      await page.setViewportSize({ width: 1360, height: 860 });
      await app.close();
    }
  });
});

describe('icon picker', () => {
  test('an image or a block becomes the icon; a cancelled file dialog and a refusal change nothing', async () => {
    const target = instance({ name: 'Con imagen', icon: 'block:stone' });
    const withImage = { ...target, icon: 'custom', iconDataUrl: 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==' };
    const app = await openApp({
      responses: { ...startupResponses({ instances: [target] }), 'plugin:dialog|open': { ok: null } },
    });
    const { page } = app;
    const openPicker = async () => {
      await page.click(`${card(target.id)} [title="Cambiar icono o subir imagen PNG"]`);
      assert.equal(await dialog(page).locator('h2').textContent(), 'Icono de instancia');
    };
    try {
      await openLibrary(page);
      await openPicker();
      assert.equal(await page.getAttribute('[data-block-choice="block:stone"]', 'aria-pressed'), 'true');

      // cancelled: no call, no toast, still open
      await page.click('text=Subir imagen personalizada (.png / .jpg / .webp)');
      await settled(page);
      assert.equal((await app.calls('set_instance_custom_icon')).length, 0);
      assert.equal(await toastText(page), null);
      const dialogCall = (await app.calls('plugin:dialog|open'))[0].args;
      assert.deepEqual(dialogCall, {
        title: 'Seleccionar imagen para la instancia (.png, .jpg, .webp)',
        filters: [{ name: 'Imagen', extensions: ['png', 'jpg', 'jpeg', 'webp'] }],
        multiple: false,
      });

      // refused: the text as toast, the picker stays open
      await app.setResponse('plugin:dialog|open', { ok: '/home/u/foto.gif' });
      await app.setResponse('set_instance_custom_icon', { err: 'Formato de imagen no válido. Usa PNG, JPG o WebP.' });
      await page.click('text=Subir imagen personalizada (.png / .jpg / .webp)');
      await toastSays(page, 'Formato de imagen no válido. Usa PNG, JPG o WebP.');
      assert.ok(await page.$('[role="dialog"]'));

      // accepted, and while it runs the picker cannot be closed
      await app.setResponse('set_instance_custom_icon', { defer: true });
      await page.click('text=Subir imagen personalizada (.png / .jpg / .webp)');
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await page.waitForSelector('[data-block-choice="block:dirt"][disabled]');
      await page.keyboard.press('Escape');
      await settled(page);
      assert.ok(await page.$('[role="dialog"]'), 'no closing while busy');
      await app.settle('set_instance_custom_icon', { ok: withImage });
      await dialogClosed(page);
      await toastSays(page, 'Imagen actualizada para «Con imagen».');
      assert.deepEqual((await app.calls('set_instance_custom_icon')).at(-1).args, { id: target.id, sourcePath: '/home/u/foto.gif' });
      await page.waitForSelector(`${card(target.id)} img[alt="Con imagen"]`);

      // a block drops the image: only the id and the icon are sent
      await app.setResponse('update_instance', { ok: { ...target, icon: 'block:bricks' } });
      await openPicker();
      assert.equal(await page.locator('[data-block-choice][aria-pressed="true"]').count(), 0, 'no block marked while an image is in use');
      await page.click('[data-block-choice="block:bricks"]');
      await toastSays(page, 'Icono de «Con imagen» actualizado.');
      assert.deepEqual((await app.calls('update_instance')).at(-1).args, { payload: { id: target.id, icon: 'block:bricks' } });
      await page.waitForSelector(`${card(target.id)} svg[data-block="block:bricks"]`);
    } finally {
      await app.close();
    }
  });
});

describe('delete confirmation', () => {
  // The refusal of a folder whose game still runs (here or in another launcher process).
  const RUNNING = 'No se puede eliminar la carpeta de esta instancia mientras el juego está en ejecución. Cierra el juego y vuelve a intentarlo.';

  test('asks with the files box unchecked each time; deletes with the choice; a refusal is said in the dialog', async () => {
    const [a, b] = [instance({ name: 'Primera' }), instance({ name: 'Segunda' })];
    const app = await openApp({ responses: { ...startupResponses({ instances: [a, b] }), delete_instance: { err: RUNNING } } });
    const { page } = app;
    const box = '[role="dialog"] input[type="checkbox"]';
    const alert = '[role="dialog"] [role="alert"]';
    try {
      await openLibrary(page);
      await page.click(`${card(a.id)} [aria-label="Eliminar instancia"]`);
      assert.match(await dialog(page).textContent(), /Eliminar instancia\s*Primera.*¿Seguro que quieres quitar «Primera» de tu biblioteca\?/s);
      assert.equal(await page.textContent('[role="dialog"] strong'), 'Primera');
      assert.equal(await page.isChecked(box), false);
      await page.check(box);

      // every way of closing closes without a call, and the box is unchecked at the next opening
      for (const close of [
        () => page.click('[role="dialog"] >> text=Cancelar'),
        () => page.click('[role="dialog"] [aria-label="Cerrar"]'),
        () => page.keyboard.press('Escape'),
        () => page.mouse.click(20, 400),
      ]) {
        await close();
        await dialogClosed(page);
        await page.click(`${card(b.id)} [aria-label="Eliminar instancia"]`);
        assert.equal(await page.isChecked(box), false);
        await page.check(box);
      }
      assert.equal((await app.calls('delete_instance')).length, 0);
      assert.equal(await page.$(alert), null);

      // the refusal stays in the dialog, beside the choice it refused, and no toast repeats it
      await page.click('[data-confirm-delete]');
      await page.waitForSelector(alert);
      assert.equal((await page.textContent(alert)).trim(), RUNNING);
      assert.equal(await page.isChecked(box), true);
      assert.equal(await toastText(page), null);
      assert.deepEqual((await app.calls('delete_instance'))[0].args, { id: b.id, deleteFiles: true });
      // a new choice is a new question
      await page.uncheck(box);
      assert.equal(await page.$(alert), null);

      await app.setResponse('delete_instance', { ok: [a] });
      await page.click('[data-confirm-delete]');
      await dialogClosed(page);
      await toastSays(page, 'Instancia eliminada.');
      assert.deepEqual((await app.calls('delete_instance'))[1].args, { id: b.id, deleteFiles: false });
      assert.deepEqual(await page.$$eval('[data-instance] h3', (els) => els.map((e) => e.textContent)), ['Primera']);

      // a refusal is gone when the dialog opens again
      await app.setResponse('delete_instance', { err: RUNNING });
      await page.click(`${card(a.id)} [aria-label="Eliminar instancia"]`);
      await page.check(box);
      await page.click('[data-confirm-delete]');
      await page.waitForSelector(alert);
      await page.keyboard.press('Escape');
      await dialogClosed(page);
      await page.click(`${card(a.id)} [aria-label="Eliminar instancia"]`);
      assert.equal(await page.$(alert), null);
    } finally {
      await app.close();
    }
  });
});

describe('import of a local modpack', () => {
  test('asks for the file, imports with the Java path, and reports the outcome; a cancelled dialog does nothing', async () => {
    const created = instance({ name: 'Pack importado' });
    const app = await openApp({
      responses: { ...startupResponses({ instances: [] }), 'plugin:dialog|open': { ok: null }, import_local_mrpack: { defer: true } },
      storage: { 'quarn.settings.v2': settings({ javaPath: '   ' }) },
    });
    const { page } = app;
    const button = '[data-view="library"] header button:has-text("mrpack"), [data-view="library"] header button:has-text("Importando")';
    try {
      await openLibrary(page);
      await page.click(button);
      await settled(page);
      assert.deepEqual((await app.calls('plugin:dialog|open'))[0].args, {
        title: 'Importar modpack (.mrpack)',
        filters: [{ name: 'Modrinth Modpack', extensions: ['mrpack'] }],
        multiple: false,
      });
      assert.equal((await app.calls('import_local_mrpack')).length, 0);
      assert.equal(await toastText(page), null);

      await app.setResponse('plugin:dialog|open', { ok: '/home/u/pack.mrpack' });
      await page.click(button);
      await toastSays(page, 'Importando archivo .mrpack y creando instancia...');
      assert.equal((await page.textContent(button)).trim(), 'Importando...');
      assert.equal(await page.isDisabled(button), true);
      assert.deepEqual((await app.calls('import_local_mrpack'))[0].args, { mrpackPath: '/home/u/pack.mrpack', javaPath: null });

      // the flag lives in the shell: it survives a change of tab
      await page.click('nav [aria-label="Centro de quarn"]');
      await openLibrary(page);
      assert.equal((await page.textContent(button)).trim(), 'Importando...');

      await app.setResponse('list_instances', { ok: [created] });
      await app.settle('import_local_mrpack', { ok: { instance: created, message: 'Modpack «Pack importado» instalado.' } });
      await toastSays(page, 'Modpack «Pack importado» instalado.');
      await page.waitForSelector(card(created.id));
      assert.equal((await page.textContent(button)).trim(), 'Importar .mrpack');

      await app.setResponse('import_local_mrpack', { err: 'El archivo no es un .mrpack válido.' });
      await page.click(button);
      await toastSays(page, 'No se pudo importar el modpack: El archivo no es un .mrpack válido.');
      assert.equal(await page.isDisabled(button), false);
    } finally {
      await app.close();
    }
  });
});

describe('look', () => {
  const THEMES = ['dark', 'oled', 'light'];
  for (const theme of THEMES) {
    test(`${theme}: every text and icon of the library reaches its contrast, grid and list, compact too`, async () => {
      const list = statesLibrary();
      const app = await openApp({
        responses: { ...startupResponses({ instances: Object.values(list), running: [list.running.id] }), install_minecraft_instance: { defer: true } },
        storage: { 'quarn.settings.v2': settings({ theme, compact: theme === 'oled' }) },
      });
      try {
        await showStates(app, list);
        await app.page.click('[aria-label="Cerrar aviso"]').catch(() => {});
        await app.page.evaluate(() => document.fonts.ready);
        const low = [];
        for (const layout of ['Vista en cuadrícula', 'Vista en lista']) {
          await app.page.click(`[aria-label="${layout}"]`);
          await settled(app.page);
          low.push(...(await app.page.evaluate(findLowContrast)).map((l) => ({ layout, ...l })));
        }
        assert.deepEqual(low, []);
      } finally {
        await app.close();
      }
    });
  }

  test('screenshots: grid and list, dark and light, at the minimum and the maximised size', async () => {
    const list = statesLibrary();
    const extra = [
      instance({ name: 'Técnico con Create, Mekanism y un nombre que no cabe en la tarjeta', icon: 'block:crafting_table', loader: 'Forge', version: '1.20.1', memoryMb: 8192 }),
      instance({ name: 'Obsidiana', icon: 'block:obsidian', loader: 'Quilt', version: '1.20.4' }),
      instance({ name: 'Diamante', icon: 'block:diamond', loader: 'NeoForge', version: '1.21.1' }),
    ];
    const all = [...Object.values(list), ...extra];
    for (const theme of ['dark', 'light']) {
      const app = await openApp({
        responses: { ...startupResponses({ instances: all, running: [list.running.id] }), install_minecraft_instance: { defer: true } },
        storage: { 'quarn.settings.v2': settings({ theme }) },
      });
      const { page } = app;
      try {
        await showStates(app, list);
        await page.click('[aria-label="Cerrar aviso"]').catch(() => {});
        await page.evaluate(() => document.fonts.ready);
        for (const [width, height] of [[1000, 660], [1920, 1080]]) {
          await page.setViewportSize({ width, height });
          for (const layout of ['grid', 'list']) {
            await page.click(layout === 'grid' ? '[aria-label="Vista en cuadrícula"]' : '[aria-label="Vista en lista"]');
            await settled(page);
            await page.screenshot({ path: path.join(artifactsDir, `library-mock-${theme}-${layout}-${width}x${height}.png`) });
          }
        }
        assert.deepEqual(app.errors, []);
      } finally {
        await page.setViewportSize({ width: 1360, height: 860 });
        await app.close();
      }
    }
  });
});
