// The dashboard against a mock bridge: greeting, installs under way, the four recent instances
// with their buttons, play time with the week, memory and Java, and the featured modpacks.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, offlineAccount, openApp, settled, startedUp, startupResponses } from '../harness.mjs';
import { settings, toastSays } from '../views.mjs';
import { openTab, PRESENT_VIEW, presentViewName } from '../../lib/view_area.mjs';

after(closeHarness);

const hit = (n, fields = {}) => ({
  project_id: `pack${n}`,
  title: `Modpack ${n}`,
  description: `Descripción del modpack ${n}`,
  icon_url: null,
  downloads: 1000 * n,
  author: 'autor',
  project_type: 'modpack',
  featured_gallery: null,
  gallery: [],
  ...fields,
});
const search = (hits) => ({ ok: { hits, total_hits: hits.length } });
const installing = (id, percent = 42) => ({ instanceId: id, status: 'installing', phase: 'Descargando librerías', percent, currentFile: '', error: null });

async function dashboard({ instances = [], running = [], accounts = [offlineAccount], java, playtime, memoryGb = 4, featured = search([hit(1), hit(2), hit(3), hit(4)]), responses = {} } = {}) {
  const storage = { 'quarn.settings.v2': settings({ memoryGb }) };
  if (playtime !== undefined) storage['quarn.playtime.v2'] = playtime;
  const app = await openApp({
    responses: { ...startupResponses({ instances, running, accounts, java }), search_modrinth: featured, ...responses },
    storage,
  });
  // the instance list has answered, and with it the account, the play time and the Java found
  await app.page.waitForSelector('[data-view="dashboard"] [data-section="recent"]:not(:has([data-recent-waiting]))');
  await startedUp(app.page);
  return app;
}

describe('instances', () => {
  test('greets the account, lists the four latest instances with the button of their state and their memory', async () => {
    const day = 86_400_000;
    const list = [
      instance({ name: 'Viejo', lastPlayed: 1_700_000_000_000 }),
      instance({ name: 'Jugando', lastPlayed: 1_750_000_000_000 + 5 * day, memoryMb: 2560 }),
      instance({ name: 'Nuevo sin jugar', createdAt: 1_750_000_000_000 + 4 * day, installed: false, memoryMb: 3072 }),
      instance({ name: 'Ayer', lastPlayed: 1_750_000_000_000 + 3 * day, loader: 'NeoForge' }),
      instance({ name: 'Más viejo', createdAt: 1_600_000_000_000 }),
      instance({ name: 'Instalando', lastPlayed: 1_750_000_000_000 + 2 * day, installed: false }),
    ];
    const app = await dashboard({ instances: list, running: [list[1].id], memoryGb: 6 });
    const { page } = app;
    try {
      assert.equal(await page.textContent('[data-view="dashboard"] h1'), 'Listo para despegar, Alex_01');
      assert.equal(await page.textContent('[data-count]'), '6 mundos configurados');
      const tiles = () =>
        page.$$eval('[data-recent-tile]', (ts) =>
          ts.map((t) => [t.querySelector('p').textContent, t.querySelector('[data-tile-meta]').textContent, t.querySelector('button')?.textContent ?? t.querySelector('[data-tile-progress]')?.textContent]),
        );
      assert.deepEqual(await tiles(), [
        ['Jugando', '1.21.4 · 2.5 GB', 'Detener'],
        ['Nuevo sin jugar', '1.21.4 · 3 GB', 'Instalar'],
        ['Ayer', '1.21.4 · 6 GB', 'Jugar'],
        ['Instalando', '1.21.4 · 6 GB', 'Instalar'],
      ]);
      assert.equal(await page.textContent(`[data-recent-tile="${list[2].id}"] [data-last-played]`), 'Sin estrenar');
      assert.match(await page.getAttribute(`[data-recent-tile="${list[1].id}"]`, 'class'), /border-emerald-400/);

      // an install under way replaces the tile's footer and shows in its own section
      assert.equal(await page.locator('[data-section="installs"]').count(), 0);
      await app.emit('install-progress', installing(list[5].id));
      await page.waitForSelector('[data-section="installs"]');
      assert.equal(await page.textContent('[data-install]'), 'Instalando · Descargando librerías42%');
      assert.equal(await page.textContent(`[data-recent-tile="${list[5].id}"] [data-tile-progress]`), 'Descargando librerías42%');
      await app.emit('install-progress', { ...installing(list[5].id, 100), status: 'installed' });
      await page.waitForSelector('[data-section="installs"]', { state: 'detached' });

      await app.setResponse('launch_minecraft_instance', { ok: null });
      await app.setResponse('stop_minecraft_instance', { ok: true });
      await app.setResponse('install_minecraft_instance', { ok: 'ok' });
      await page.click(`[data-recent-tile="${list[3].id}"] button:has-text("Jugar")`);
      await toastSays(page, 'Iniciando Ayer...');
      await page.click(`[data-recent-tile="${list[1].id}"] button:has-text("Detener")`);
      await toastSays(page, 'Señal de detención enviada a Minecraft.');
      await page.click(`[data-recent-tile="${list[2].id}"] button:has-text("Instalar")`);
      await page.waitForSelector(`[data-recent-tile="${list[2].id}"] [data-tile-progress]`);
      assert.equal((await app.calls('launch_minecraft_instance'))[0].args.config.instanceId, list[3].id);
      assert.deepEqual((await app.calls('stop_minecraft_instance'))[0].args, { instanceId: list[1].id });
      assert.equal((await app.calls('install_minecraft_instance'))[0].args.instanceId, list[2].id);
    } finally {
      await app.close();
    }
  });

  test('without an account or instances: "Explorador" and the invitation to create the first one', async () => {
    const app = await dashboard({ accounts: [] });
    const { page } = app;
    try {
      assert.equal(await page.textContent('[data-view="dashboard"] h1'), 'Listo para despegar, Explorador');
      assert.equal(await page.textContent('[data-count]'), '0 mundos configurados');
      await page.click('button:has-text("Crear primera instancia")');
      await page.waitForSelector('[role="dialog"] h2:has-text("Nueva instancia")');
      await page.keyboard.press('Escape');
      await page.click('button:has-text("Ver biblioteca →")');
      await page.waitForSelector('[data-view="library"]');
    } finally {
      await app.close();
    }
  });
});

describe('before the instance list answers', () => {
  test('the card neither counts nor invites until the list has answered', async () => {
    const app = await openApp({ responses: { ...startupResponses(), list_instances: { defer: true }, search_modrinth: search([]) } });
    const { page } = app;
    try {
      await page.waitForSelector('[data-view="dashboard"] [data-recent-waiting]');
      await page.waitForSelector('[data-featured-empty]');
      await settled(page);
      assert.equal(await page.textContent('[data-count]'), '\u00a0');
      assert.doesNotMatch(await page.textContent('[data-section="recent"]'), /Aún no has creado mundos|mundos? configurados?/);
      await app.settle('list_instances', { ok: [instance({ name: 'Por fin' })] });
      await page.waitForSelector('[data-recent-tile]');
      assert.equal(await page.textContent('[data-count]'), '1 mundo configurado');
      assert.equal(await page.locator('[data-recent-waiting]').count(), 0);
    } finally {
      await app.close();
    }
  });
});

describe('session card', () => {
  const lit = (page) => page.$$eval('[data-week] [data-lit]', (bars) => bars.map((b) => b.getAttribute('data-lit') === 'true'));
  const today = (page) => page.evaluate(() => (new Date().getDay() + 6) % 7);

  test('play time, the week with only today lit, memory and the Java found', async () => {
    const cases = [
      [undefined, '0m', false],
      [59, '0m', true],
      [3660, '1h 1m', true],
    ];
    for (const [seconds, text, anyLit] of cases) {
      const app = await dashboard({ playtime: seconds, java: { hasAnyJava: true, installations: [{ path: '/j/21/bin/java', majorVersion: 21, managed: true, label: 'Temurin 21' }, { path: '/j/17', majorVersion: 17, managed: false, label: '17' }] } });
      const { page } = app;
      try {
        assert.equal(await page.textContent('[data-play-time]'), text);
        const index = await today(page);
        assert.deepEqual(await lit(page), [0, 1, 2, 3, 4, 5, 6].map((i) => anyLit && i === index));
        assert.equal(await page.getAttribute(`[data-week] > div:nth-child(${index + 1}) span`, 'data-today'), 'true');
        assert.equal(await page.textContent('[data-ram]'), '4 GB');
        assert.equal(await page.textContent('[data-java-row] span:last-child'), 'Java 21');
      } finally {
        await app.close();
      }
    }
  });

  test('with no Java the row offers to install it; the row opens the Java dialog', async () => {
    const app = await dashboard({ java: { hasAnyJava: true, installations: [] } });
    const { page } = app;
    try {
      assert.equal(await page.textContent('[data-java-row] span:last-child'), 'Instalar');
      await page.click('[data-java-row]');
      await page.waitForSelector('[role="dialog"] h2:has-text("Java 21 requerido")');
      assert.match(await page.textContent('[role="dialog"]'), /Gestiona o instala Eclipse Temurin Java 21 \/ Java 17 directamente desde Quarn\./);
    } finally {
      await app.close();
    }
  });
});

describe('featured modpacks', () => {
  test('asks once for three modpacks and installs one in one click, the others waiting', async () => {
    const created = instance({ name: 'Modpack 2' });
    const app = await dashboard({ responses: { install_modrinth_modpack: { defer: true } } });
    const { page } = app;
    try {
      await page.waitForSelector('[data-featured]');
      assert.deepEqual((await app.calls('search_modrinth')).map((c) => c.args), [
        { query: { query: '', projectType: 'modpack', version: '', loader: '', offset: 0, limit: 3 } },
      ]);
      assert.deepEqual(await page.$$eval('[data-featured]', (cards) => cards.map((c) => c.querySelector('p').textContent)), ['Modpack 1', 'Modpack 2', 'Modpack 3']);
      assert.match(await page.textContent('[data-featured="pack2"]'), /2\smil descargas/);

      await page.click('[data-featured="pack2"] button:has-text("Obtener")');
      await toastSays(page, 'Obteniendo «Modpack 2» y configurando su instancia automáticamente...');
      assert.equal(await page.$$eval('[data-featured] button', (bs) => bs.every((b) => b.disabled)), true);
      assert.deepEqual((await app.calls('install_modrinth_modpack'))[0].args, { projectId: 'pack2', versionId: null, javaPath: null });
      await app.setResponse('list_instances', { ok: [created] });
      await app.settle('install_modrinth_modpack', { ok: { instance: created, message: 'Modpack instalado: Modpack 2' } });
      await toastSays(page, 'Modpack instalado: Modpack 2');
      await page.waitForSelector('[data-view="library"]');
      assert.equal((await app.calls('list_instances')).length, 2);
    } finally {
      await app.close();
    }
  });

  test('a failed installation says which modpack and why', async () => {
    const app = await dashboard({ responses: { install_modrinth_modpack: { err: 'Sin conexión' } } });
    const { page } = app;
    try {
      await page.click('[data-featured="pack1"] button:has-text("Obtener")');
      await toastSays(page, 'No se pudo instalar Modpack 1: Sin conexión');
      await page.waitForSelector('[data-featured="pack1"] button:enabled');
      await settled(page);
      assert.equal(await presentViewName(page), 'dashboard', 'the dashboard stays');
    } finally {
      await app.close();
    }
  });

  test('a failed search and an empty answer: the card says so and leads to the catalogue', async () => {
    for (const [featured, text] of [
      [{ err: 'HTTP 503' }, 'No se pudo conectar con Modrinth en este momento.'],
      [search([]), 'No hay modpacks disponibles ahora.'],
    ]) {
      const app = await dashboard({ featured });
      const { page } = app;
      try {
        await page.waitForSelector('[data-featured-empty]');
        assert.equal(await page.textContent('[data-featured-empty] p'), text);
        await page.click('[data-featured-empty] button:has-text("Abrir catálogo")');
        await page.waitForSelector('[data-view="content"]');
      } finally {
        await app.close();
      }
    }
  });

  test('outside the desktop window nothing is asked and the card says how to reach Modrinth', async () => {
    const app = await openApp({ outsideShell: true });
    const { page } = app;
    try {
      await page.waitForSelector('[data-featured-empty]');
      assert.equal(await page.textContent('[data-featured-empty] p'), 'Abre Quarn Launcher en su ventana de escritorio para consultar Modrinth.');
      assert.deepEqual(await app.calls(), []);
    } finally {
      await app.close();
    }
  });

  test('while the search runs three placeholders show; an answer after leaving the tab is dropped', async () => {
    const app = await dashboard({ featured: { defer: true } });
    const { page } = app;
    try {
      assert.equal(await page.$$eval('[data-featured-loading] > div', (d) => d.length), 3);
      await openTab(page, 'servers');
      await app.settle('search_modrinth', search([hit(1)]));
      await app.setResponse('search_modrinth', { defer: true });
      await openTab(page, 'dashboard');
      await page.waitForSelector(`${PRESENT_VIEW} [data-featured-loading]`);
      await app.settle('search_modrinth', search([hit(7)]));
      await page.waitForSelector('[data-featured="pack7"]');
      assert.equal(await page.locator('[data-featured="pack1"]').count(), 0);
    } finally {
      await app.close();
    }
  });
});
