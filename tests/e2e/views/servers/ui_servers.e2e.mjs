// The servers view against a mock bridge: the stored list, its form with the browser's validation,
// the three states of a server and the numbering of refreshes (only the latest one applies).
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, openApp, settled, startupResponses } from '../harness.mjs';
import { dismissToast, settings, toastSays } from '../views.mjs';
import { openTab } from '../../lib/view_area.mjs';

after(closeHarness);

const online = (players, maxPlayers, latency) => ({ ok: { online: true, players, maxPlayers, latency } });
const OFFLINE = { ok: { online: false, players: null, maxPlayers: null, latency: null } };
const server = (n, address = `mc${n}.ejemplo.net`) => ({ id: `s${n}`, name: `Servidor ${n}`, address });
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

async function serversView({ servers, ping = { defer: true }, storage = {} } = {}) {
  const app = await openApp({
    responses: { ...startupResponses(), ping_minecraft_server: ping },
    storage: { 'quarn.settings.v2': settings(), ...(servers === undefined ? {} : { 'quarn.servers.v2': servers }), ...storage },
  });
  await openTab(app.page, 'servers');
  return app;
}
const statuses = (page) => page.$$eval('[data-server] [data-status]', (s) => s.map((x) => x.textContent));
const pings = (app) => app.calls('ping_minecraft_server').then((c) => c.map((x) => x.args.address));

describe('servers', () => {
  test('opening pings every server at once and shows all statuses together once the last has answered', async () => {
    const list = [server(1), server(2), server(3, 'localhost:25565')];
    const app = await serversView({ servers: list });
    const { page } = app;
    try {
      await page.waitForFunction(() => window.__mock.deferred.length === 3);
      assert.deepEqual(await pings(app), ['mc1.ejemplo.net', 'mc2.ejemplo.net', 'localhost:25565']);
      // (the view marks itself refreshing in the render after it sent the pings)
      await page.waitForSelector('button:has-text("Actualizar estado"):disabled');
      await app.settle('ping_minecraft_server', online(12, 100, 38));
      await app.settle('ping_minecraft_server', { err: 'Dirección de servidor inválida.' });
      await settled(page);
      assert.deepEqual(await statuses(page), ['Sin consultar', 'Sin consultar', 'Sin consultar']);
      await app.settle('ping_minecraft_server', online(0, 0, 5));
      await page.waitForSelector('button:has-text("Actualizar estado"):enabled');
      assert.deepEqual(await statuses(page), ['12/100 jugadores (38 ms)', 'Fuera de línea', '0/0 jugadores (5 ms)']);
      assert.deepEqual(await page.$$eval('[data-server]', (s) => s.map((x) => x.getAttribute('data-state'))), ['online', 'offline', 'online']);
      assert.deepEqual(await page.$$eval('[data-server] span.rounded-xl', (s) => s.map((x) => x.textContent)), ['#1', '#2', '#3']);
    } finally {
      await app.close();
    }
  });

  // Adding a server starts a second refresh beside the first; whichever ends first, the
  // statuses and the refreshing flag are those of the latest one.
  for (const order of ['older ends first', 'older ends last']) {
    test(`refreshes are numbered: the latest decides (${order})`, async () => {
      const app = await serversView({ servers: [server(1)] });
      const { page } = app;
      try {
        await page.waitForFunction(() => window.__mock.deferred.length === 1);
        await page.fill('input[placeholder="Mi servidor Survival"]', 'Nuevo');
        await page.fill('input[placeholder="play.ejemplo.net o localhost:25565"]', 'nuevo.ejemplo.net');
        await page.click('button:has-text("Guardar")');
        await page.waitForFunction(() => window.__mock.deferred.length === 3);
        // settle() answers the oldest waiting call of a command first
        const older = () => app.settle('ping_minecraft_server', online(1, 10, 99));
        const newer = async () => {
          await app.settle('ping_minecraft_server', online(5, 50, 20));
          await app.settle('ping_minecraft_server', online(7, 70, 30));
        };
        if (order === 'older ends first') {
          await older();
          await settled(page);
          assert.equal(await page.isDisabled('button:has-text("Actualizar estado")'), true, 'still refreshing');
          assert.deepEqual(await statuses(page), ['Sin consultar', 'Sin consultar']);
          await newer();
        } else {
          // the newer refresh is answered through the mock's queue behind the older one
          await page.evaluate(() => {
            const [first, ...rest] = window.__mock.deferred;
            window.__mock.deferred = [...rest, first];
          });
          await newer();
          await page.waitForSelector('button:has-text("Actualizar estado"):enabled');
          await older();
        }
        await page.waitForSelector('button:has-text("Actualizar estado"):enabled');
        await settled(page);
        assert.deepEqual(await statuses(page), ['5/50 jugadores (20 ms)', '7/70 jugadores (30 ms)']);
      } finally {
        await app.close();
      }
    });
  }

  test('add, a duplicate address, blanks, a refused address, remove to the empty card, and the stored list', async () => {
    const app = await serversView({ ping: online(3, 20, 11) });
    const { page } = app;
    const name = 'input[placeholder="Mi servidor Survival"]';
    const address = 'input[placeholder="play.ejemplo.net o localhost:25565"]';
    try {
      await page.waitForSelector('[data-empty]');
      assert.equal(await page.textContent('[data-empty]'), 'No hay servidores guardadosAñade una dirección para ver jugadores activos y latencia también en Inicio.');
      assert.equal(await page.isDisabled('button:has-text("Actualizar estado")'), true);
      assert.equal((await app.calls('ping_minecraft_server')).length, 0);

      for (const n of [1, 2]) {
        await page.fill(name, `  Casa ${n} `);
        await page.fill(address, 'localhost:25565');
        await page.click('button:has-text("Guardar")');
        await toastSays(page, `Servidor «Casa ${n}» añadido.`);
        await dismissToast(page);
      }
      assert.equal(await page.inputValue(name), '');
      await page.waitForFunction(() => document.querySelectorAll('[data-state="online"]').length === 2);
      const list = JSON.parse(await stored(page, 'quarn.servers.v2'));
      assert.deepEqual(list.map((s) => Object.keys(s)), [['id', 'name', 'address'], ['id', 'name', 'address']]);
      assert.deepEqual(list.map((s) => [s.name, s.address]), [['Casa 1', 'localhost:25565'], ['Casa 2', 'localhost:25565']]);
      assert.notEqual(list[0].id, list[1].id);
      assert.match(list[0].id, /^[0-9a-f-]{36}$/);

      // blanks pass the required check but add nothing; a space in the address never submits
      await page.fill(name, '   ');
      await page.fill(address, 'play.ejemplo.net');
      await page.click('button:has-text("Guardar")');
      await page.fill(name, 'Con espacio');
      await page.fill(address, 'play ejemplo.net');
      await page.click('button:has-text("Guardar")');
      assert.equal(await page.$eval(address, (i) => i.validity.patternMismatch), true);
      await settled(page);
      assert.equal(await page.locator('[data-toast]').count(), 0);
      assert.equal(JSON.parse(await stored(page, 'quarn.servers.v2')).length, 2);
      assert.equal(await page.getAttribute(name, 'maxlength'), '60');
      assert.equal(await page.getAttribute(address, 'maxlength'), '253');

      const before = (await app.calls('ping_minecraft_server')).length;
      await page.click('[data-server]:nth-child(1) [aria-label="Eliminar servidor"]');
      await page.waitForFunction(() => document.querySelectorAll('[data-server]').length === 1);
      await page.waitForFunction((n) => window.__mock.calls.filter((c) => c.command === 'ping_minecraft_server').length === n + 1, before);
      await page.click('[aria-label="Eliminar servidor"]');
      await page.waitForSelector('[data-empty]');
      await settled(page);
      assert.equal((await app.calls('ping_minecraft_server')).length, before + 1, 'no ping for an empty list');
      assert.equal(await stored(page, 'quarn.servers.v2'), '[]');
    } finally {
      await app.close();
    }
  });

  test('copying an address puts it on the clipboard and says so', async () => {
    const app = await serversView({ servers: [server(1, 'play.ejemplo.net:25570')], ping: OFFLINE });
    const { page } = app;
    try {
      await page.waitForSelector('[data-state="offline"]');
      await page.click('[aria-label="Copiar dirección"]');
      await toastSays(page, 'Dirección copiada: play.ejemplo.net:25570');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'play.ejemplo.net:25570');
      // the page's clipboard refuses, then the copy command does too
      await page.evaluate(() => {
        navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
        document.execCommand = () => false;
      });
      await page.click('[aria-label="Copiar dirección"]');
      await toastSays(page, 'No se pudo acceder al portapapeles.');
    } finally {
      await app.close();
    }
  });

  test('a stored list with an element lacking its address loads empty; outside the shell nothing is pinged', async () => {
    const app = await serversView({ servers: [server(1), { id: 's2', name: 'Sin dirección' }], ping: online(1, 1, 1) });
    try {
      await app.page.waitForSelector('[data-empty]');
    } finally {
      await app.close();
    }
    const outside = await openApp({ outsideShell: true, storage: { 'quarn.servers.v2': [server(1)] } });
    try {
      await openTab(outside.page, 'servers');
      await outside.page.waitForSelector('[data-server]');
      await settled(outside.page);
      assert.deepEqual(await statuses(outside.page), ['Sin consultar']);
      assert.equal(await outside.page.isDisabled('button:has-text("Actualizar estado")'), false);
      await outside.page.click('button:has-text("Actualizar estado")');
      assert.deepEqual(await outside.calls(), []);
    } finally {
      await outside.close();
    }
  });
});
