// The skin studio against a mock bridge: selection rules, import, delete, apply (a built-in
// skin downloaded first), the tile drawings of 64 × 64 and 64 × 32 skins, and the 3D preview
// with its fallback. WebGL is switched off except where the viewer itself is under test (the
// engine's software renderer makes every frame slow).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, msAccount, offlineAccount, openApp, settled, startupResponses } from '../harness.mjs';
import { dismissToast, routeSkinTextures, settings, toastSays } from '../views.mjs';
import { SKIN_PARTS, dataUrl, skinTexture } from '../../lib/png.mjs';
import { countViewerFrames, viewerComesToStand, viewerMoves } from '../../lib/viewer_frames.mjs';
import { openTab } from '../../lib/view_area.mjs';

after(closeHarness);

const WEBGL_OFF = 'quarn.test.webgl';
const skin = (n, fields = {}) => ({
  id: `${n}${n}${n}${n}${n}${n}${n}${n}-${n}${n}${n}${n}-4${n}${n}${n}-8${n}${n}${n}-${String(n).repeat(12)}`,
  name: `Skin ${n}`,
  model: 'classic',
  dataUrl: dataUrl(skinTexture({ tint: [n * 10, 0, 0] })),
  ...fields,
});
const downloaded = (name, model) => ({ ...skin(9), name, model });

async function studio({ account = offlineAccount, gallery = [], webgl = false, responses = {} } = {}) {
  const app = await openApp({
    responses: startupResponses({ accounts: account ? [account] : [] }),
    storage: { 'quarn.settings.v2': settings(), ...(webgl ? {} : { [WEBGL_OFF]: 'off' }) },
  });
  const asked = await routeSkinTextures(app.page);
  await app.setResponse('list_saved_skins', { ok: gallery });
  for (const [command, outcome] of Object.entries(responses)) await app.setResponse(command, outcome);
  await openTab(app.page, 'skins');
  // the gallery has answered (the studio lists it as it opens, with "Actualizar" disabled)
  await app.page.waitForSelector('[data-view="skins"] button:has-text("Actualizar"):enabled');
  return { ...app, asked };
}

before(async () => {
  // The first page this file opens decides: a page whose stored settings carry the marker has no WebGL.
  const { page } = await openApp();
  await page.context().addInitScript((key) => {
    const cfg = JSON.parse(new URLSearchParams(location.search).get('cfg') ?? '{}');
    if (cfg.storage?.[key] !== 'off') return;
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return /webgl/.test(type) ? null : getContext.call(this, type, ...rest);
    };
  }, WEBGL_OFF);
});

const selected = (page) =>
  page.evaluate(() => {
    const b = document.querySelector('[data-collection] button[aria-pressed="true"]');
    return b ? (b.getAttribute('data-skin-tile') ?? b.closest('[data-skin-tile]')?.getAttribute('data-skin-tile')) : null;
  });
const modelSwitch = (page) => page.evaluate(() => document.querySelector('[aria-label="Modelo"] [aria-pressed="true"]').textContent);

describe('selection and apply', () => {
  test('an empty gallery opens on Steve; applying downloads him with the current model, then applies the new gallery skin', async () => {
    const steve = downloaded('Steve', 'classic');
    const app = await studio({ responses: { download_default_skin: { ok: steve }, apply_skin: { ok: { message: 'Skin guardada para este perfil local. Visible en Quarn Launcher.', javaArguments: [] } } } });
    const { page } = app;
    try {
      await page.waitForSelector('[data-tab="saved"]');
      assert.equal(await page.textContent('[role="tab"][aria-selected="true"]'), 'Mis Skins (0)');
      assert.equal(await page.textContent('[data-viewer-error]'), 'No se pudo inicializar el visor 3D WebGL.');
      await page.click('[role="tab"]:has-text("Predefinidos (8)")');
      assert.equal(await selected(page), 'default-steve');
      assert.deepEqual(
        await page.$$eval('[data-tab="defaults"] [data-skin-tile]', (tiles) => tiles.map((t) => t.textContent)),
        ['Steve', 'Alex', 'Zuri', 'Sunny', 'Noor', 'Makena', 'Kai', 'Efe'],
      );

      await page.click('button:has-text("Aplicar skin al perfil local")');
      await toastSays(page, 'Skin guardada para este perfil local. Visible en Quarn Launcher.');
      assert.deepEqual((await app.calls('download_default_skin')).map((c) => c.args), [{ name: 'Steve', model: 'classic' }]);
      assert.deepEqual((await app.calls('apply_skin')).map((c) => c.args), [
        { skinId: steve.id, accountId: offlineAccount.id, model: 'classic', offlineProvider: null },
      ]);
      // the download is now the selected gallery skin; the tab stays where it was
      assert.equal(await page.textContent('[role="tab"]:first-child'), 'Mis Skins (1)');
      assert.equal(await page.getAttribute('[role="tab"][aria-selected="true"]', 'aria-selected'), 'true');
      assert.equal(await page.textContent('[role="tab"][aria-selected="true"]'), 'Predefinidos (8)');
      await page.click('[role="tab"]:has-text("Mis Skins")');
      assert.equal(await selected(page), steve.id);
      // the title bar shows the applied skin as the account's picture
      await page.waitForSelector('[aria-label="Selector de cuenta"] [data-avatar-drawn="true"]');
    } finally {
      await app.close();
    }
  });

  test('Alex chosen and then "Clásico" is downloaded and applied as classic', async () => {
    const alex = downloaded('Alex', 'classic');
    const app = await studio({ responses: { download_default_skin: { ok: alex }, apply_skin: { ok: { message: 'Listo.', javaArguments: [] } } } });
    const { page } = app;
    try {
      await page.click('[role="tab"]:has-text("Predefinidos")');
      await page.click('[data-skin-tile="default-alex"]');
      assert.equal(await modelSwitch(page), 'Delgado');
      await page.click('[aria-label="Modelo"] >> text=Clásico');
      await page.click('button:has-text("Aplicar skin")');
      await toastSays(page, 'Listo.');
      assert.deepEqual((await app.calls('download_default_skin'))[0].args, { name: 'Alex', model: 'classic' });
      assert.equal((await app.calls('apply_skin'))[0].args.model, 'classic');
      assert.equal(await modelSwitch(page), 'Clásico');
    } finally {
      await app.close();
    }
  });

  test('without an account the apply button is disabled; a Microsoft account gets its own label', async () => {
    for (const [account, label, disabled] of [
      [null, 'Aplicar skin al perfil local', true],
      [msAccount, 'Aplicar skin en cuenta Microsoft', false],
    ]) {
      const app = await studio({ account });
      try {
        const button = app.page.locator(`button:has-text("${label}")`);
        assert.equal(await button.isDisabled(), disabled);
      } finally {
        await app.close();
      }
    }
  });

  test('a failed apply shows the back end text and keeps the gallery and the selection', async () => {
    const a = skin(1);
    const app = await studio({ gallery: [a], responses: { apply_skin: { err: 'La skin seleccionada no existe en tu colección.' } } });
    const { page } = app;
    try {
      await page.waitForSelector(`[data-skin-tile="${a.id}"] [aria-pressed="true"]`);
      await page.click('button:has-text("Aplicar skin")');
      await toastSays(page, 'La skin seleccionada no existe en tu colección.');
      assert.equal(await selected(page), a.id);
      assert.equal((await app.calls('download_default_skin')).length, 0);
      assert.equal(await page.isEnabled('button:has-text("Aplicar skin")'), true);
    } finally {
      await app.close();
    }
  });
});

describe('gallery', () => {
  test('listing selects the first skin unless a gallery skin is chosen; "Actualizar" waits for the answer', async () => {
    const [a, b] = [skin(1), skin(2, { model: 'slim' })];
    const app = await studio({ gallery: [] });
    const { page } = app;
    try {
      await page.click('[role="tab"]:has-text("Predefinidos")');
      await page.click('[data-skin-tile="default-kai"]');
      await app.setResponse('list_saved_skins', { defer: true });
      await page.click('button:has-text("Actualizar")');
      await page.waitForSelector('button:has-text("Actualizar"):disabled');
      await app.settle('list_saved_skins', { ok: [b, a] });
      await page.waitForSelector('button:has-text("Actualizar"):enabled');
      await page.click('[role="tab"]:has-text("Mis Skins (2)")');
      assert.equal(await selected(page), b.id);
      assert.equal(await modelSwitch(page), 'Delgado');

      // with a gallery skin chosen, a new listing keeps it
      await page.click(`[data-skin-tile="${a.id}"] button[aria-pressed]`);
      await app.setResponse('list_saved_skins', { ok: [b, a] });
      await page.click('button:has-text("Actualizar")');
      await page.waitForSelector('button:has-text("Actualizar"):enabled');
      await settled(page);
      assert.equal(await selected(page), a.id);

      await app.setResponse('list_saved_skins', { err: 'No se pudo listar la galería de skins: disco lleno' });
      await page.click('button:has-text("Actualizar")');
      await toastSays(page, 'No se pudo listar la galería de skins: disco lleno');
      assert.equal(await page.textContent('[role="tab"]:first-child'), 'Mis Skins (2)');
    } finally {
      await app.close();
    }
  });

  test('deleting the selected skin returns to Steve; deleting another keeps the selection; one at a time', async () => {
    const [a, b, c] = [skin(1), skin(2), skin(3)];
    const app = await studio({ gallery: [a, b, c], responses: { delete_saved_skin: { defer: true } } });
    const { page } = app;
    try {
      await page.waitForSelector(`[data-skin-tile="${a.id}"] [aria-pressed="true"]`);
      await page.hover(`[data-skin-tile="${c.id}"]`);
      await page.click(`[aria-label="Eliminar ${c.name}"]`);
      // busy: the other delete buttons, the import and the apply wait
      await page.waitForSelector(`[aria-label="Eliminar ${b.name}"]:disabled`);
      assert.equal(await page.isDisabled('button:has-text("Importar .png")'), true);
      assert.equal(await page.isDisabled('button:has-text("Aplicar skin")'), true);
      await app.settle('delete_saved_skin', { ok: null });
      await toastSays(page, `Skin «${c.name}» eliminada.`);
      assert.equal(await selected(page), a.id);

      await app.setResponse('delete_saved_skin', { ok: null });
      await page.hover(`[data-skin-tile="${a.id}"]`);
      await page.click(`[aria-label="Eliminar ${a.name}"]`);
      await toastSays(page, `Skin «${a.name}» eliminada.`);
      assert.equal(await page.textContent('[role="tab"]:first-child'), 'Mis Skins (1)');
      await page.click('[role="tab"]:has-text("Predefinidos")');
      assert.equal(await selected(page), 'default-steve');
      assert.equal(await modelSwitch(page), 'Clásico');
      assert.deepEqual((await app.calls('delete_saved_skin')).map((x) => x.args), [{ skinId: c.id }, { skinId: a.id }]);
    } finally {
      await app.close();
    }
  });

  test('import: the dialog, a cancel that does nothing, the new skin first and chosen, and a refused file', async () => {
    const [a] = [skin(1)];
    const imported = { ...skin(4, { model: 'slim' }), name: 'mi_skin' };
    const app = await studio({ gallery: [a], responses: { 'plugin:dialog|open': { ok: null } } });
    const { page } = app;
    try {
      await page.click('[role="tab"]:has-text("Predefinidos")');
      await page.click('[data-skin-tile="default-noor"]');
      await page.click('button:has-text("Importar .png")');
      await page.waitForSelector('button:has-text("Importar .png"):enabled');
      assert.deepEqual((await app.calls('plugin:dialog|open'))[0].args, {
        title: 'Importar skin PNG (64x64 o 64x32)',
        multiple: false,
        filters: [{ name: 'Skin PNG', extensions: ['png'] }],
      });
      assert.equal((await app.calls('import_local_skin')).length, 0);

      await app.setResponse('plugin:dialog|open', { ok: '/home/jugador/mi_skin.png' });
      await app.setResponse('import_local_skin', { ok: imported });
      await page.click('button:has-text("Importar .png")');
      await toastSays(page, 'Skin «mi_skin» añadida a tu colección.');
      assert.deepEqual((await app.calls('import_local_skin'))[0].args, { sourcePath: '/home/jugador/mi_skin.png', name: '', model: 'slim' });
      assert.equal(await page.textContent('[role="tab"][aria-selected="true"]'), 'Mis Skins (2)');
      assert.deepEqual(await page.$$eval('[data-tab="saved"] [data-skin-tile]', (t) => t.map((x) => x.getAttribute('data-skin-tile'))), [imported.id, a.id]);
      assert.equal(await selected(page), imported.id);

      await dismissToast(page);
      await app.setResponse('import_local_skin', { err: 'Dimensiones inválidas (32x32). Minecraft requiere 64x64 o 64x32 píxeles.' });
      await page.click('[data-tab="saved"] button:has-text("Añadir skin PNG")');
      await toastSays(page, 'Dimensiones inválidas (32x32). Minecraft requiere 64x64 o 64x32 píxeles.');
      assert.equal(await page.textContent('[role="tab"][aria-selected="true"]'), 'Mis Skins (2)');
    } finally {
      await app.close();
    }
  });
});

describe('tile drawings', () => {
  // Colour of the thumbnail at a place of the 16 × 32 grid of skin pixels (each 4 × 4 on the canvas).
  const colours = (page, selector, cells) =>
    page.$eval(
      selector,
      (canvas, cells) => {
        const ctx = canvas.getContext('2d');
        return cells.map(([x, y]) => Array.from(ctx.getImageData(x * 4 + 1, y * 4 + 1, 1, 1).data));
      },
      cells,
    );
  const rgb = (c) => [...c, 255];
  const clear = [0, 0, 0, 0];

  test('a 64 × 64 skin shows its own left limbs; a 64 × 32 skin repeats the right ones; slim arms are narrower', async () => {
    const modern = skin(1, { dataUrl: dataUrl(skinTexture()) });
    const legacy = skin(2, { dataUrl: dataUrl(skinTexture({ legacy: true })) });
    const slim = skin(3, { dataUrl: dataUrl(skinTexture()), model: 'slim' });
    const app = await studio({ gallery: [modern, legacy, slim] });
    const { page } = app;
    try {
      const canvas = (s) => `[data-skin-tile="${s.id}"] canvas[data-drawn="true"]`;
      for (const s of [modern, legacy, slim]) await page.waitForSelector(canvas(s));
      // places: right arm, left arm, right leg, left leg, body, the face's eye row
      const cells = [[1, 10], [13, 10], [5, 22], [9, 22], [6, 12], [5, 4]];
      const p = SKIN_PARTS;
      assert.deepEqual(await colours(page, canvas(modern), cells), [p.rightArm, p.leftArm, p.pants, p.leftLeg, p.shirt, p.eye].map(rgb));
      assert.deepEqual(await colours(page, canvas(legacy), cells), [p.rightArm, p.rightArm, p.pants, p.pants, p.shirt, p.eye].map(rgb));
      // slim: three columns per arm, the right one moved in by one: column 0 and column 15 stay empty
      assert.deepEqual(await colours(page, canvas(slim), [[0, 10], [1, 10], [3, 10], [12, 10], [14, 10], [15, 10]]), [
        clear, rgb(p.rightArm), rgb(p.rightArm), rgb(p.leftArm), rgb(p.leftArm), clear,
      ]);
    } finally {
      await app.close();
    }
  });

  test('the built-in tiles draw their textures', async () => {
    const app = await studio();
    const { page } = app;
    try {
      await page.click('[role="tab"]:has-text("Predefinidos")');
      await page.waitForFunction(() => document.querySelectorAll('[data-tab="defaults"] canvas[data-drawn="true"]').length === 8);
    } finally {
      await app.close();
    }
  });
});

describe('3D preview', () => {
  test('with animations off the chosen walk and run still play, and "Quieto" stands still', async () => {
    // the stored settings of this file have "Animaciones estilo Apple" off
    const app = await studio({ gallery: [skin(1)], webgl: true });
    const { page } = app;
    try {
      await page.waitForSelector('[data-viewer="ready"]', { timeout: 30000 });
      const framesIn = await countViewerFrames(page);
      const choose = async (text) => {
        await page.click(`[aria-label="Animación"] button:has-text("${text}")`);
        await page.waitForSelector(`[aria-label="Animación"] button:has-text("${text}")[aria-pressed="true"]`);
      };
      assert.equal(await page.textContent('[aria-label="Animación"] [aria-pressed="true"]'), 'Caminar');
      // more frames than the few that changes draw: the model moves on its own
      await viewerMoves(page);
      await choose('Quieto');
      // the change itself is drawn, then nothing
      await viewerComesToStand(framesIn);
      assert.equal(await framesIn(700), 0, 'no frame while the model stands still');
      await choose('Correr');
      await viewerMoves(page);
    } finally {
      await app.close();
    }
  });

  test('the viewer shows the chosen skin and gives its WebGL context back when the tab is left', async () => {
    const a = skin(1);
    const app = await studio({ gallery: [a], webgl: true });
    const { page } = app;
    try {
      // the context the viewer draws with is the one of the preview canvas
      await page.waitForSelector('[data-viewer="ready"]', { timeout: 30000 });
      await page.waitForFunction((src) => document.querySelector('[data-viewer]').getAttribute('data-viewer-skin') === src, a.dataUrl, { timeout: 30000 });
      await page.evaluate(() => {
        const canvas = document.querySelector('[data-viewer] canvas');
        window.__previewGl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
      });
      assert.equal(await page.evaluate(() => window.__previewGl.isContextLost()), false);
      await openTab(page, 'servers');
      await page.waitForFunction(() => window.__previewGl.isContextLost(), null, { timeout: 30000 });
    } finally {
      await app.close();
    }
  });
});
