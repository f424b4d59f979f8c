// The screenshots view against a mock bridge, in a time zone with daylight saving time and on
// a fixed clock: the date buckets, search, sorts, filter, the user's groups in local storage,
// the viewer with its keys and actions, one deletion at a time, and a gallery of 1,000
// pictures of which only the visible ones are in the page.
process.env.TZ = 'Europe/Madrid';
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { artifactsDir } from '../../lib/app.mjs';
import { closeHarness, instance, openApp, settled, startupResponses } from '../harness.mjs';
import { dismissToast, settings, toastSays } from '../views.mjs';
import { dataUrl, scenery } from '../../lib/png.mjs';
import { openTab } from '../../lib/view_area.mjs';

after(closeHarness);

const NOW = new Date('2025-06-18T12:00:00+02:00');
const at = (iso) => new Date(iso).getTime();
const GROUPS = 'quarn.screenshotGroups.v1';

const survival = instance({ name: 'Supervivencia' });
const creative = instance({ name: 'Creativo Técnico' });
const thumbs = [0, 1, 2, 3].map((n) => dataUrl(scenery(64, 36, n)));
const fullPng = dataUrl(scenery(160, 90, 9));

function shot(inst, fileName, modifiedAt, fields = {}) {
  return {
    id: `${inst.id}::${fileName}`,
    instanceId: inst.id,
    instanceName: inst.name,
    fileName,
    modifiedAt,
    sizeBytes: 2_621_440,
    width: 1920,
    height: 1080,
    thumbDataUrl: thumbs[fileName.length % thumbs.length],
    ...fields,
  };
}

// In the back end's order (newest first).
const FUTURE = shot(survival, 'futuro.png', at('2025-06-20T10:00:00+02:00'));
const TODAY = shot(creative, 'hoy.png', at('2025-06-18T08:00:00+02:00'));
const YESTERDAY = shot(survival, 'anoche.png', at('2025-06-17T23:59:00+02:00'));
const WEEK = shot(creative, 'semana.png', at('2025-06-15T12:00:00+02:00'));
const MONTH = shot(survival, 'mes.png', at('2025-06-02T12:00:00+02:00'), { sizeBytes: 1536 });
const OLD = shot(creative, 'vieja.png', at('2024-03-05T12:00:00+02:00'), { sizeBytes: 1023 });
const UNDATED = shot(survival, 'sin_fecha.png', 0);
const ALL = [FUTURE, TODAY, YESTERDAY, WEEK, MONTH, OLD, UNDATED];

// Tall enough by default for every row of the small lists to be in the page at once.
async function gallery({ list = ALL, instances = [survival, creative], storage = {}, responses = {}, now = NOW, size = { width: 1360, height: 2600 } } = {}) {
  const app = await openApp({ responses: { ...startupResponses({ instances }), ...responses }, storage: { 'quarn.settings.v2': settings(), ...storage } });
  const { page } = app;
  await page.clock.setFixedTime(now);
  await page.setViewportSize(size);
  // the list travels through the mock after the page has started (it is too big for the address)
  if (!('list_screenshots' in responses)) await app.setResponse('list_screenshots', { ok: list });
  await openTab(page, 'screenshots');
  if (!('list_screenshots' in responses)) await page.waitForSelector('[data-view="screenshots"] [data-grid], [data-view="screenshots"] [data-empty]');
  return app;
}

const sectionTitles = (page) =>
  page.$$eval('[data-section-title]', (s) => s.map((x) => [x.getAttribute('data-section-title'), Number(x.querySelector('span').textContent)]));
const shown = (page) => page.$$eval('[data-shot]', (s) => s.map((x) => x.getAttribute('data-shot').split('::')[1]));
const storedGroups = (page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), GROUPS);

describe('list and sections', () => {
  test('placeholders while loading, then the date buckets of a fixed day; sizes and the unknown date', async () => {
    const app = await gallery({ responses: { list_screenshots: { defer: true } } });
    const { page } = app;
    try {
      await page.waitForSelector('[data-loading]');
      assert.equal(await page.$$eval('[data-loading] > div', (d) => d.length), 6);
      assert.equal(await page.isDisabled('button:has-text("Actualizar")'), true);
      await app.settle('list_screenshots', { ok: ALL });
      await page.waitForSelector('[data-grid]');
      assert.equal(await page.textContent('[data-view="screenshots"] [data-count]'), '7');
      assert.deepEqual(await sectionTitles(page), [
        ['Hoy', 2],
        ['Ayer', 1],
        ['Esta semana', 1],
        ['Este mes', 1],
        ['Marzo de 2024', 1],
        ['Sin fecha', 1],
      ]);
      assert.match(await page.textContent(`[data-shot="${UNDATED.id}"]`), /Fecha desconocida · 1920×1080/);
      for (const [entry, size] of [[OLD, '1023 B'], [MONTH, '1.5 KB'], [WEEK, '2.50 MB']]) {
        await page.click(`[data-shot="${entry.id}"] button[aria-label^="Ver "]`);
        await page.waitForSelector('[data-viewer-details]');
        assert.ok((await page.textContent('[data-viewer-details]')).endsWith(` · 1920×1080 · ${size}`), size);
        await page.keyboard.press('Escape');
        await page.waitForSelector('[data-viewer-layer]', { state: 'detached' });
      }
    } finally {
      await app.close();
    }
  });

  test('yesterday at 23:59 is "Ayer" also just after the clocks moved forward', async () => {
    const list = [shot(survival, 'a.png', at('2025-03-30T23:59:00+02:00')), shot(survival, 'b.png', at('2025-03-29T23:59:00+01:00'))];
    const app = await gallery({ list, now: new Date('2025-03-31T00:30:00+02:00') });
    try {
      assert.deepEqual(await sectionTitles(app.page), [['Ayer', 1], ['Esta semana', 1]]);
    } finally {
      await app.close();
    }
  });

  test('search, sorts, instance filter and grouping by instance', async () => {
    const twin = shot(survival, 'vieja.png', at('2025-01-02T12:00:00+01:00'));
    const list = [...ALL.slice(0, 5), twin, OLD, UNDATED];
    const app = await gallery({ list, responses: { open_screenshot_folder: { err: 'no se pudo abrir' } } });
    const { page } = app;
    const search = 'input[aria-label="Buscar capturas"]';
    try {
      // the word of a bucket title is not a date text
      await page.fill(search, 'hoy');
      assert.deepEqual(await shown(page), ['hoy.png']);
      await page.fill(search, '  HOY ');
      assert.deepEqual(await shown(page), ['hoy.png']);
      await page.fill(search, 'técn');
      assert.deepEqual((await shown(page)).sort(), ['hoy.png', 'semana.png', 'vieja.png'].sort());
      await page.fill(search, 'mar 2024');
      assert.deepEqual(await shown(page), ['vieja.png']);
      assert.equal(await page.$eval(`[data-shot]`, (t) => t.getAttribute('data-shot')), OLD.id);
      await page.fill(search, 'nada de esto');
      await page.waitForSelector('[data-empty]');
      assert.equal(await page.textContent('[data-empty] p'), 'Sin capturas que coincidan');
      await page.click('button:has-text("Limpiar")');
      assert.equal(await page.inputValue(search), '');
      await page.waitForSelector('[data-grid]');

      await page.selectOption('select[aria-label="Ordenar capturas"]', 'name');
      assert.deepEqual(await shown(page), ['anoche.png', 'futuro.png', 'hoy.png', 'mes.png', 'semana.png', 'sin_fecha.png', 'vieja.png', 'vieja.png']);
      // the two of one name keep the back end's order
      assert.deepEqual(await page.$$eval('[data-shot]', (s) => s.slice(-2).map((x) => x.getAttribute('data-shot'))), [twin.id, OLD.id]);
      await page.selectOption('select[aria-label="Ordenar capturas"]', 'oldest');
      assert.deepEqual((await shown(page)).slice(0, 3), ['sin_fecha.png', 'vieja.png', 'vieja.png']);

      await page.selectOption('select[aria-label="Agrupar capturas"]', 'instance');
      assert.deepEqual(await sectionTitles(page), [['Supervivencia', 5], ['Creativo Técnico', 3]]);

      assert.equal(await page.locator('button:has-text("Abrir carpeta de capturas")').count(), 0);
      await page.selectOption('select[aria-label="Filtrar por instancia"]', creative.id);
      assert.deepEqual(await sectionTitles(page), [['Creativo Técnico', 3]]);
      await page.click('button:has-text("Abrir carpeta de capturas")');
      await page.waitForFunction(() => window.__mock.calls.some((c) => c.command === 'open_screenshot_folder'));
      assert.deepEqual((await app.calls('open_screenshot_folder'))[0].args, { instanceId: creative.id });
      await settled(page);
      assert.equal(await page.locator('[data-toast]').count(), 0, 'a failed folder button says nothing');
      assert.deepEqual(
        await page.$$eval('select[aria-label="Filtrar por instancia"] option', (o) => o.map((x) => x.textContent)),
        ['Todas las instancias', 'Supervivencia', 'Creativo Técnico'],
      );
      // from the keyboard: the picture's own buttons follow it
      await page.focus('[data-shot] button[aria-label^="Ver "]');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Ver en grande');
    } finally {
      await app.close();
    }
  });

  test('no screenshots: the empty state leads to the first instance folder; a failed reload keeps the list', async () => {
    const app = await gallery({ list: [], responses: { open_screenshot_folder: { ok: null } } });
    const { page } = app;
    try {
      assert.equal(await page.textContent('[data-empty] p'), 'Aún no tienes capturas de pantalla');
      await page.click(`button:has-text("Abrir carpeta de capturas de «${survival.name}»")`);
      await page.waitForFunction(() => window.__mock.calls.some((c) => c.command === 'open_screenshot_folder'));
      assert.deepEqual((await app.calls('open_screenshot_folder'))[0].args, { instanceId: survival.id });

      await app.setResponse('list_screenshots', { ok: [TODAY] });
      await page.click('button:has-text("Actualizar")');
      await page.waitForSelector(`[data-shot="${TODAY.id}"]`);
      await app.setResponse('list_screenshots', { err: 'Error leyendo capturas' });
      await page.click('button:has-text("Actualizar")');
      await toastSays(page, 'No se pudieron cargar las capturas: Error leyendo capturas');
      await page.waitForSelector(`[data-shot="${TODAY.id}"]`);
    } finally {
      await app.close();
    }
  });
});

describe('groups', () => {
  test('a first visit stores no groups; invalid stored groups are dropped one by one and the list rewritten', async () => {
    const app = await gallery();
    try {
      assert.equal(await app.page.evaluate((k) => localStorage.getItem(k), GROUPS), '[]');
      assert.equal(await app.page.textContent('select[aria-label="Agrupar capturas"] option[value="custom"]'), 'Por grupos (0)');
    } finally {
      await app.close();
    }
    const valid = { id: 'grp-1', name: 'Vistas', itemIds: [TODAY.id, 'borrada::x.png'] };
    const broken = await gallery({ storage: { [GROUPS]: [valid, { id: 'grp-2', name: 'Sin lista' }, 'texto'] } });
    try {
      assert.deepEqual(await storedGroups(broken.page), [valid]);
      await broken.page.selectOption('select[aria-label="Agrupar capturas"]', 'custom');
      assert.deepEqual(await sectionTitles(broken.page), [['Vistas', 1], ['Sin grupo', 6]]);
    } finally {
      await broken.close();
    }
    const notJson = await gallery({ storage: { [GROUPS]: '{roto' } });
    try {
      assert.equal(await notJson.page.evaluate((k) => localStorage.getItem(k), GROUPS), '[]');
    } finally {
      await notJson.close();
    }
  });

  test('groups made from the header and from a picture, a picture in two groups, and deletions', async () => {
    const app = await gallery({ responses: { delete_screenshot: { ok: true } } });
    const { page } = app;
    const create = async (name) => {
      await page.waitForSelector('[role="dialog"] h2:has-text("Nuevo grupo de capturas")');
      await page.waitForFunction(() => document.activeElement?.placeholder?.startsWith('Ej. Mundo Survival'));
      assert.equal(await page.isDisabled('[role="dialog"] button:has-text("Crear grupo")'), true);
      await page.keyboard.type(name);
      await page.keyboard.press('Enter');
      await toastSays(page, `Grupo «${name.trim()}» creado.`);
      await dismissToast(page);
    };
    const tagButton = async (entry) => {
      await page.hover(`[data-shot="${entry.id}"]`);
      await page.click(`[data-shot="${entry.id}"] [aria-label="Añadir a grupo"]`);
      await page.waitForSelector('[role="dialog"] h2:has-text("Añadir a un grupo")');
    };
    try {
      await page.click('button:has-text("Nuevo grupo")');
      await create(' Construcciones ');
      assert.equal(await page.inputValue('select[aria-label="Agrupar capturas"]'), 'custom');
      assert.deepEqual(await sectionTitles(page), [['Construcciones', 0], ['Sin grupo', 7]]);
      assert.match(await page.textContent('[data-grid]'), /Este grupo todavía no tiene capturas\./);

      // from a picture: the new group holds it, and both dialogs close
      await tagButton(TODAY);
      assert.equal(await page.textContent('[role="dialog"] p'), TODAY.fileName);
      await page.click('[role="dialog"] button:has-text("Crear nuevo grupo")');
      await create('Shaders');
      assert.equal(await page.locator('[role="dialog"]').count(), 0);
      // made on the same (fixed) clock, yet each with an id of its own
      const [shaders, building] = await storedGroups(page);
      assert.deepEqual([shaders.name, shaders.itemIds, building.name, building.itemIds], ['Shaders', [TODAY.id], 'Construcciones', []]);
      assert.deepEqual([building.id, shaders.id], [`grp-${NOW.getTime()}`, `grp-${NOW.getTime() + 1}`]);

      // tick boxes: add to the second group too, then toggle another picture in and out
      await tagButton(TODAY);
      await page.click('[data-group-list] li:nth-child(2) label');
      await page.click('[role="dialog"] button:has-text("Listo")');
      await tagButton(WEEK);
      await page.click('[data-group-list] li:nth-child(1) label');
      await page.click('[data-group-list] li:nth-child(1) label');
      await page.keyboard.press('Escape');
      assert.deepEqual(await sectionTitles(page), [['Shaders', 1], ['Construcciones', 1], ['Sin grupo', 6]]);
      assert.equal(await page.textContent('select[aria-label="Agrupar capturas"] option[value="custom"]'), 'Por grupos (2)');

      // deleting the picture takes it out of both groups
      await page.hover(`[data-shot="${TODAY.id}"]`);
      await page.click(`[data-shot="${TODAY.id}"] [aria-label="Eliminar captura"]`);
      await toastSays(page, 'Captura «hoy.png» eliminada.');
      // the groups are written once the view has drawn the change
      await page.waitForFunction((k) => JSON.parse(localStorage.getItem(k)).every((g) => g.itemIds.length === 0), GROUPS);
      assert.deepEqual((await storedGroups(page)).map((g) => g.itemIds), [[], []]);
      assert.deepEqual((await app.calls('delete_screenshot'))[0].args, { instanceId: creative.id, fileName: 'hoy.png' });

      await page.click('[data-section-title="Shaders"] button:has-text("Eliminar grupo")');
      await toastSays(page, 'Grupo «Shaders» eliminado (las capturas siguen en disco).');
      assert.deepEqual((await storedGroups(page)).map((g) => g.name), ['Construcciones']);
      assert.equal(await page.locator('[data-section-title="Sin grupo"] button').count(), 0);
    } finally {
      await app.close();
    }
  });

  test('cancelling a new group started from a picture brings its dialog back', async () => {
    const app = await gallery({ storage: { [GROUPS]: [] } });
    const { page } = app;
    try {
      await page.hover(`[data-shot="${WEEK.id}"]`);
      await page.click(`[data-shot="${WEEK.id}"] [aria-label="Añadir a grupo"]`);
      assert.match(await page.textContent('[role="dialog"]'), /Todavía no has creado ningún grupo\./);
      await page.click('[role="dialog"] button:has-text("Crear nuevo grupo")');
      await page.waitForSelector('[role="dialog"] h2:has-text("Nuevo grupo de capturas")');
      // the group list gives way to it: it fades out (0.16 s, later on a busy machine) and leaves
      await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length === 1, null, { timeout: 30000 });
      await page.click('[role="dialog"] button:has-text("Cancelar")');
      await page.waitForSelector('[role="dialog"] h2:has-text("Añadir a un grupo")');
    } finally {
      await app.close();
    }
  });
});

describe('viewer', () => {
  test('the full picture replaces the thumbnail; arrows follow the visible list without wrapping; Escape closes', async () => {
    const app = await gallery({ responses: { get_screenshot_full: { defer: true } }, storage: { [GROUPS]: [{ id: 'grp-1', name: 'Uno', itemIds: [UNDATED.id, WEEK.id] }] } });
    const { page } = app;
    const current = () => page.getAttribute('[data-viewer-layer]', 'aria-label');
    try {
      // in the custom grouping the sections run Uno (semana, sin_fecha) then the rest, but the
      // arrows follow the visible list (newest first)
      await page.selectOption('select[aria-label="Agrupar capturas"]', 'custom');
      await page.click(`[data-shot="${WEEK.id}"] button[aria-label^="Ver "]`);
      await page.waitForSelector('text=Cargando resolución original...');
      assert.equal(await page.getAttribute('[data-viewer-picture]', 'data-viewer-picture'), 'thumb');
      assert.deepEqual((await app.calls('get_screenshot_full'))[0].args, { instanceId: creative.id, fileName: 'semana.png' });
      await app.settle('get_screenshot_full', { ok: fullPng });
      await page.waitForSelector('[data-viewer-picture="full"]');
      assert.equal(await page.locator('text=Cargando resolución original...').count(), 0);
      assert.equal(await page.textContent('[data-viewer-details]'), `Creativo Técnico · ${await page.evaluate((t) => new Intl.DateTimeFormat('es', { day: '2-digit', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' }).format(new Date(t)), WEEK.modifiedAt)} · 1920×1080 · 2.50 MB`);

      await app.setResponse('get_screenshot_full', { err: 'No se encontró la captura.' });
      await page.keyboard.press('ArrowRight');
      assert.equal(await current(), 'mes.png');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      assert.equal(await current(), 'anoche.png');
      // a failed full picture falls back to the thumbnail, silently
      await page.waitForSelector('[data-viewer-picture="full"]');
      assert.equal(await page.getAttribute('[data-viewer-picture]', 'src'), YESTERDAY.thumbDataUrl);
      for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowLeft');
      assert.equal(await current(), 'futuro.png');
      assert.equal(await page.locator('[aria-label="Captura anterior"]').count(), 0);
      for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowRight');
      assert.equal(await current(), 'sin_fecha.png');
      assert.equal(await page.locator('[aria-label="Siguiente captura"]').count(), 0);
      await page.click('[aria-label="Captura anterior"]');
      assert.equal(await current(), 'vieja.png');
      await settled(page);
      assert.equal(await page.locator('[data-toast]').count(), 0);
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-viewer-layer]', { state: 'detached' });
      // the layer covers the whole window, the title bar too, and a press on it beside the panel
      // (there as anywhere) closes it
      await page.click(`[data-shot="${TODAY.id}"] button[aria-label^="Ver "]`);
      await settled(page);
      assert.deepEqual(await page.locator('[data-viewer-layer]').boundingBox(), { x: 0, y: 0, ...page.viewportSize() });
      assert.equal(await page.evaluate(() => document.elementFromPoint(680, 20)?.hasAttribute('data-viewer-layer')), true);
      await page.mouse.click(680, 8);
      await page.waitForSelector('[data-viewer-layer]', { state: 'detached' });
    } finally {
      await app.close();
    }
  });

  test('the header with its close button, the arrows and the footer stay in place while the next picture loads', async () => {
    // the thumbnail shown while the full picture loads is smaller than the picture
    for (const size of [{ width: 1360, height: 860 }, { width: 1000, height: 660 }]) {
      const app = await gallery({ size, responses: { get_screenshot_full: { defer: true } } });
      const { page } = app;
      const boxes = () =>
        Promise.all(['[aria-label="Cerrar vista ampliada"]', '[aria-label="Siguiente captura"]', '[data-viewer-layer] button:has-text("Eliminar")'].map((s) => page.locator(s).boundingBox()));
      const drawn = async (kind) => {
        await page.waitForFunction((k) => {
          const img = document.querySelector(`[data-viewer-picture="${k}"]`);
          return img?.complete && img.naturalWidth > 0;
        }, kind);
        await settled(page);
      };
      try {
        await page.click(`[data-shot="${TODAY.id}"] button[aria-label^="Ver "]`);
        await app.settle('get_screenshot_full', { ok: fullPng });
        await drawn('full');
        const shown = await boxes();
        await page.click('[aria-label="Siguiente captura"]');
        assert.equal(await page.getAttribute('[data-viewer-layer]', 'aria-label'), 'anoche.png');
        await page.waitForSelector('text=Cargando resolución original...');
        await drawn('thumb');
        assert.deepEqual(await boxes(), shown, `while the next picture loads at ${size.width}×${size.height}`);
        await app.settle('get_screenshot_full', { ok: fullPng });
        await drawn('full');
        assert.deepEqual(await boxes(), shown, `once it has come at ${size.width}×${size.height}`);
      } finally {
        await app.close();
      }
    }
  });

  test('save as, open, folder and delete from the viewer; one deletion at a time', async () => {
    const app = await gallery({
      responses: {
        get_screenshot_full: { ok: fullPng },
        'plugin:dialog|save': { ok: null },
        export_screenshot: { ok: null },
        open_screenshot_file: { err: 'No hay aplicación para abrir PNG' },
        open_screenshot_folder: { err: 'Carpeta no disponible' },
        delete_screenshot: { defer: true },
      },
    });
    const { page } = app;
    try {
      await page.click(`[data-shot="${MONTH.id}"] button[aria-label^="Ver "]`);
      await page.click('button:has-text("Guardar como...")');
      await page.waitForFunction(() => window.__mock.calls.some((c) => c.command === 'plugin:dialog|save'));
      assert.deepEqual((await app.calls('plugin:dialog|save'))[0].args, {
        title: 'Guardar captura como',
        defaultPath: 'mes.png',
        filters: [{ name: 'Imagen PNG', extensions: ['png', 'jpg', 'webp'] }],
      });
      await settled(page);
      assert.equal(await page.locator('[data-toast]').count(), 0, 'a cancelled dialog says nothing');
      await app.setResponse('plugin:dialog|save', { ok: '/home/jugador/Imágenes/mes.png' });
      await page.click('button:has-text("Guardar como...")');
      await toastSays(page, 'Captura guardada en «/home/jugador/Imágenes/mes.png».');
      assert.deepEqual((await app.calls('export_screenshot'))[0].args, { instanceId: survival.id, fileName: 'mes.png', destPath: '/home/jugador/Imágenes/mes.png' });

      await page.click('[data-viewer-layer] button:has-text("Abrir")');
      await toastSays(page, 'No hay aplicación para abrir PNG');
      await page.click('[data-viewer-layer] button:has-text("Carpeta")');
      await toastSays(page, 'Carpeta no disponible');
      await dismissToast(page);

      await page.click('[data-viewer-layer] button:has-text("Eliminar")');
      await page.waitForSelector('[data-viewer-layer] button:has-text("Eliminar"):disabled');
      await page.keyboard.press('Escape');
      // a second deletion while the first runs does nothing
      await page.hover(`[data-shot="${OLD.id}"]`);
      await page.click(`[data-shot="${OLD.id}"] [aria-label="Eliminar captura"]`);
      assert.equal((await app.calls('delete_screenshot')).length, 1);
      await page.click(`[data-shot="${MONTH.id}"] button[aria-label^="Ver "]`);
      await app.settle('delete_screenshot', { ok: false });
      await toastSays(page, 'Captura «mes.png» eliminada.');
      await page.waitForSelector('[data-viewer-layer]', { state: 'detached' });
      assert.equal(await page.locator(`[data-shot="${MONTH.id}"]`).count(), 0);
      assert.equal(await page.textContent('[data-view="screenshots"] [data-count]'), '6');

      await app.setResponse('delete_screenshot', { err: 'No se pudo eliminar la captura: ocupada' });
      await page.hover(`[data-shot="${OLD.id}"]`);
      await page.click(`[data-shot="${OLD.id}"] [aria-label="Eliminar captura"]`);
      await toastSays(page, 'No se pudo eliminar la captura: ocupada');
      await page.waitForSelector(`[data-shot="${OLD.id}"]`);
    } finally {
      await app.close();
    }
  });

  test('copy puts the PNG on the clipboard as an image; a picture the clipboard refuses says so', async () => {
    const app = await gallery({ responses: { get_screenshot_full: { ok: fullPng } } });
    const { page } = app;
    const clipboardImage = () =>
      page.evaluate(async () => {
        const [item] = await navigator.clipboard.read();
        const picture = await createImageBitmap(await item.getType('image/png'));
        return [item.types, picture.width, picture.height];
      });
    try {
      await page.evaluate(() => navigator.clipboard.writeText('antes'));
      await page.hover(`[data-shot="${TODAY.id}"]`);
      await page.click(`[data-shot="${TODAY.id}"] [aria-label="Copiar imagen"]`);
      await toastSays(page, 'Captura copiada al portapapeles.');
      assert.deepEqual(await clipboardImage(), [['image/png'], 160, 90]);
      assert.deepEqual((await app.calls('get_screenshot_full')).map((c) => c.args.fileName), ['hoy.png']);
      await dismissToast(page);

      // from the viewer, the picture it holds is copied without asking again; a JPEG is refused
      const jpeg = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AKp//2Q==';
      await app.setResponse('get_screenshot_full', { ok: jpeg });
      await page.click(`[data-shot="${WEEK.id}"] button[aria-label^="Ver "]`);
      await page.waitForSelector('[data-viewer-picture="full"]');
      await page.click('[data-viewer-layer] button:has-text("Copiar imagen")');
      await toastSays(page, 'No se pudo copiar la imagen al portapapeles.');
      assert.equal((await app.calls('get_screenshot_full')).length, 2);
    } finally {
      await app.close();
    }
  });
});

describe('a picture too large to copy', () => {
  test('12,000 × 12,000 by the listing: the copy fails at once, without fetching the picture', async () => {
    const huge = shot(creative, 'enorme.png', at('2025-06-18T09:00:00+02:00'), { width: 12000, height: 12000 });
    const app = await gallery({ list: [huge, TODAY], responses: { get_screenshot_full: { ok: fullPng } } });
    const { page } = app;
    try {
      await page.hover(`[data-shot="${huge.id}"]`);
      await page.click(`[data-shot="${huge.id}"] [aria-label="Copiar imagen"]`);
      await toastSays(page, 'No se pudo copiar la imagen al portapapeles.');
      assert.deepEqual(await app.calls('get_screenshot_full'), []);
    } finally {
      await app.close();
    }
  });
});

describe('a large gallery', () => {
  test('1,000 screenshots: only the visible tiles are in the page, scrolling reaches the last one', async () => {
    const list = Array.from({ length: 1000 }, (_, i) =>
      shot(i % 2 ? survival : creative, `2025-06-${String((i % 28) + 1).padStart(2, '0')}_${String(i).padStart(4, '0')}.png`, at('2025-06-18T11:00:00+02:00') - i * 3_600_000),
    );
    const app = await gallery({ list, size: { width: 1360, height: 860 } });
    const { page } = app;
    const tiles = () => page.$$eval('[data-shot]', (t) => t.length);
    try {
      assert.equal(await page.getAttribute('[data-grid]', 'data-columns'), '3');
      const first = await tiles();
      assert.ok(first > 3 && first <= 45, `${first} tiles in the page at the top`);
      // every thumbnail is decoded lazily in a box of its own size
      assert.deepEqual(await page.$eval('[data-shot] img', (img) => [img.loading, img.decoding, img.closest('[data-shot]').classList.contains('aspect-video')]), ['lazy', 'async', true]);

      // The rows take their height once the grid's width is known: on a busy machine that may come
      // after the first scroll and move the middle, so the scroll is made again until it holds.
      await page.waitForFunction(() => {
        const view = document.querySelector('[data-view="screenshots"]');
        view.scrollTop = view.scrollHeight / 2;
        return document.querySelector('[data-shot*="_0500"], [data-shot*="_0499"], [data-shot*="_0501"]');
      }, null, { polling: 250 });
      assert.ok((await tiles()) <= 45);
      await page.waitForFunction(() => {
        const view = document.querySelector('[data-view="screenshots"]');
        view.scrollTop = view.scrollHeight;
        return document.querySelector('[data-shot$="_0999.png"]');
      }, null, { polling: 250 });
      assert.ok((await tiles()) <= 45);
      // the last tile lies fully inside the scrolled area
      const [bottom, viewBottom] = await page.evaluate(() => [
        document.querySelector('[data-shot$="_0999.png"]').getBoundingClientRect().bottom,
        document.querySelector('[data-view="screenshots"]').getBoundingClientRect().bottom,
      ]);
      assert.ok(bottom <= viewBottom, `${bottom} <= ${viewBottom}`);
      // the viewer walks the whole list
      await page.click('[data-shot$="_0999.png"] button[aria-label^="Ver "]');
      await page.keyboard.press('ArrowLeft');
      assert.equal(await page.getAttribute('[data-viewer-layer]', 'aria-label'), list[998].fileName);
    } finally {
      await app.close();
    }
  });
});

describe('pictures', () => {
  test('the viewer over the whole window at 1000×660, 1360×860 and 1920×1080, in every theme', async () => {
    for (const [theme, width, height] of ['dark', 'oled', 'light'].flatMap((t) => [[t, 1000, 660], [t, 1360, 860], [t, 1920, 1080]])) {
      const app = await gallery({ size: { width, height }, storage: { 'quarn.settings.v2': settings({ theme }) }, responses: { get_screenshot_full: { ok: fullPng } } });
      const { page } = app;
      try {
        await page.click(`[data-shot="${WEEK.id}"] button[aria-label^="Ver "]`);
        await page.waitForSelector('[data-viewer-picture="full"]');
        await page.evaluate(() => document.fonts.ready);
        await settled(page);
        await page.screenshot({ path: path.join(artifactsDir, `screenshots-mock-${theme}-${width}x${height}-viewer.png`) });
      } finally {
        await app.close();
      }
    }
  });
});
