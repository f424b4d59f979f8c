// The app shell against a mock bridge: start-up calls, event handling, launch, stop and
// install flows, toasts, and the document-wide key and context-menu handling.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, msAccount, offlineAccount, openApp, settled, startupResponses } from '../harness.mjs';
import { openLibrary, toastSays } from '../views.mjs';
import { consoleLinesByScrolling } from '../../lib/responsiveness.mjs';
import { presentView, viewShown } from '../../lib/view_area.mjs';

after(closeHarness);

const capsule = (page) => page.getAttribute('[data-capsule]', 'data-capsule');
const settings = (fields) => ({ language: 'es', compact: false, motion: true, javaPath: '', memoryGb: 4, ...fields });

describe('start-up', () => {
  test('issues the five start-up calls and subscribes to the six events', async () => {
    const inst = instance({ name: 'Aventura' });
    const app = await openApp({ responses: startupResponses({ instances: [inst] }) });
    try {
      await app.page.waitForSelector('#app-version[data-ready="true"]');
      const commands = (await app.calls()).map((c) => c.command);
      for (const c of ['get_app_version', 'list_accounts', 'list_instances', 'get_running_instances', 'detect_java_installations']) {
        assert.equal(commands.filter((x) => x === c).length, 1, `${c} once`);
      }
      const counts = await app.page.evaluate(() =>
        ['install-progress', 'instances-changed', 'java-install-progress', 'game-log', 'game-crash', 'game-exit'].map((e) =>
          window.__mock.listenerCount(e),
        ),
      );
      assert.deepEqual(counts, [1, 1, 1, 1, 1, 1]);
      // the active account's local skin is asked for once the accounts are known
      await app.page.waitForFunction(() => window.__mock.calls.some((c) => c.command === 'get_account_local_skin'));
      assert.deepEqual((await app.calls('get_account_local_skin'))[0].args, { accountId: offlineAccount.id });
      assert.equal(await app.page.textContent('[data-capsule] .truncate'), 'Aventura');
    } finally {
      await app.close();
    }
  });

  test('failed start-up calls leave the initial values and show nothing; a later reload reports its failure', async () => {
    const app = await openApp({ responses: { get_app_version: { ok: '0.2.0' } } });
    try {
      await app.page.waitForSelector('#app-version[data-ready="true"]');
      await app.page.waitForFunction(() => window.__mock.calls.some((c) => c.command === 'detect_java_installations'));
      await settled(app.page);
      assert.equal(await app.page.locator('[data-toast-text]').count(), 0);
      assert.equal(await capsule(app.page), 'empty');
      assert.equal(await app.page.textContent('[aria-label="Selector de cuenta"]'), '?Iniciar sesión');

      await app.emit('instances-changed', null);
      await toastSays(app.page, /^No se pudieron cargar las instancias: El comando list_instances aún no está disponible/);
    } finally {
      await app.close();
    }
  });

  test('shows nothing of the instances and the account until their first answers, then the data', async () => {
    const inst = instance({ name: 'Aventura' });
    const app = await openApp({
      responses: { ...startupResponses({ instances: [inst] }), list_instances: { defer: true }, list_accounts: { defer: true } },
    });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await page.waitForFunction(() => window.__mock.deferred.length === 2);
      assert.equal(await page.locator('[data-capsule]').count(), 0, 'no "Crea tu primera instancia" yet');
      assert.equal(await page.locator('nav [data-recent]').count(), 0);
      assert.equal(await page.$eval('[aria-label="Selector de cuenta"]', (e) => e.innerText.trim()), '', 'no "Iniciar sesión" yet');
      assert.equal(await page.$eval('[data-account-face]', (e) => getComputedStyle(e).visibility), 'hidden');

      await app.settle('list_instances', { ok: [inst] });
      await page.waitForSelector('[data-capsule="installed"]');
      await app.settle('list_accounts', { ok: { activeAccountId: offlineAccount.id, accounts: [offlineAccount] } });
      await page.waitForFunction(() => /Alex_01/.test(document.querySelector('[aria-label="Selector de cuenta"]').textContent));
      await page.waitForFunction(() => performance.getEntriesByName('quarn-settled').length === 1);
    } finally {
      await app.close();
    }
  });

  test('failed first loads show the empty states', async () => {
    const app = await openApp({ responses: { ...startupResponses(), list_instances: { err: 'x' }, list_accounts: { err: 'y' } } });
    try {
      await app.page.waitForSelector('[data-capsule="empty"]');
      await app.page.waitForFunction(() => /Iniciar sesión/.test(document.querySelector('[aria-label="Selector de cuenta"]').textContent));
    } finally {
      await app.close();
    }
  });

  test('no Java at all opens the Java offer for Java 21', async () => {
    const app = await openApp({ responses: startupResponses({ java: { hasAnyJava: false, installations: [] } }) });
    try {
      await app.page.waitForSelector('[role="dialog"]');
      assert.equal(await app.page.textContent('[role="dialog"] h2'), 'Java 21 requerido');
      assert.match(await app.page.textContent('[role="dialog"]'), /No encontramos Java instalado en tu PC/);
    } finally {
      await app.close();
    }
  });

  test('outside the desktop shell the page says so and makes no call', async () => {
    const app = await openApp({ outsideShell: true });
    try {
      await app.page.waitForSelector('[data-view="dashboard"]');
      assert.match(await app.page.textContent('[data-view="dashboard"]'), /Abre Quarn Launcher en su ventana de escritorio para consultar Modrinth./);
      await app.page.click('[aria-label="Maximizar"]');
      await app.page.click('[aria-label="Cerrar"]');
      await settled(app.page);
      assert.equal(await app.page.getAttribute('[aria-label="Maximizar"]', 'aria-label'), 'Maximizar');
      assert.deepEqual(await app.calls(), []);
    } finally {
      await app.close();
    }
  });
});

describe('events', () => {
  test('install progress drives the capsule, and "installed" reloads and launches when asked', async () => {
    const inst = instance({ installed: false });
    const app = await openApp({ responses: startupResponses({ instances: [inst] }) });
    try {
      await app.page.waitForSelector('[data-capsule="not-installed"]');
      await app.emit('install-progress', { instanceId: inst.id, status: 'installing', phase: 'Librerías', percent: 42, currentFile: 'a.jar', error: null });
      await app.page.waitForSelector('[data-capsule="installing"]');
      assert.match(await app.page.textContent('[data-capsule]'), /42%/);

      const before = (await app.calls('list_instances')).length;
      await app.setResponse('list_instances', { ok: [{ ...inst, installed: true }] });
      await app.emit('install-progress', { instanceId: inst.id, status: 'installed', phase: 'Instalado', percent: 100, currentFile: '', error: null });
      await app.page.waitForSelector('[data-capsule="installed"]');
      assert.equal((await app.calls('list_instances')).length, before + 1);
      assert.equal((await app.calls('launch_minecraft_instance')).length, 0);
    } finally {
      await app.close();
    }
  });

  test('an install error shows its text; an error without text only updates the record', async () => {
    const inst = instance({ installed: false });
    const app = await openApp({ responses: startupResponses({ instances: [inst] }) });
    try {
      await app.page.waitForSelector('[data-capsule="not-installed"]');
      await app.emit('install-progress', { instanceId: inst.id, status: 'installing', phase: 'x', percent: 10, currentFile: '', error: null });
      await app.page.waitForSelector('[data-capsule="installing"]');
      await app.emit('install-progress', { instanceId: inst.id, status: 'error', phase: 'Error de instalación', percent: 0, currentFile: '', error: '' });
      await app.page.waitForSelector('[data-capsule="not-installed"]');
      await settled(app.page);
      assert.equal(await app.page.locator('[data-toast-text]').count(), 0);

      await app.emit('install-progress', { instanceId: inst.id, status: 'error', phase: 'Error de instalación', percent: 0, currentFile: '', error: 'Disco lleno.' });
      await toastSays(app.page, 'Error de instalación: Disco lleno.');

      await app.emit('install-progress', {
        instanceId: inst.id, status: 'error', phase: 'Error de instalación', percent: 0, currentFile: '',
        error: '[JAVA_REQUIRED:17] Esta versión de Minecraft requiere Java 17 o superior (detectado: Java 8).',
      });
      await app.page.waitForSelector('[role="dialog"]');
      assert.equal(await app.page.textContent('[role="dialog"] h2'), 'Java 17 requerido');
      assert.match(await app.page.textContent('[role="dialog"]'), /^.*Esta versión de Minecraft requiere Java 17 o superior \(detectado: Java 8\)\./);
    } finally {
      await app.close();
    }
  });

  test('instances-changed reloads the list', async () => {
    const app = await openApp({ responses: startupResponses() });
    try {
      await app.page.waitForSelector('#app-version[data-ready="true"]');
      await app.page.waitForFunction(() => window.__mock.calls.filter((c) => c.command === 'list_instances').length === 1);
      await app.setResponse('list_instances', { ok: [instance({ name: 'Recién creada' })] });
      await app.emit('instances-changed', null);
      await app.page.waitForSelector('[data-capsule="installed"]');
      assert.equal((await app.calls('list_instances')).length, 2);
    } finally {
      await app.close();
    }
  });

  test('the console keeps the last 500 lines and an ERROR line raises the error dot', async () => {
    const app = await openApp({ responses: startupResponses() });
    try {
      await app.page.waitForSelector('#app-version[data-ready="true"]');
      await app.page.evaluate(() => {
        for (let i = 1; i <= 501; i++) window.__mock.emit('game-log', { instanceId: 'x', level: 'INFO', line: `línea ${i}` });
      });
      await app.page.click('[aria-label="Abrir consola de Minecraft"]');
      await app.page.waitForSelector('[data-console-log] [data-level]');
      // the log area holds only the lines near its visible part: read them by scrolling it through
      // the view follows the newest line
      await app.page.waitForFunction(() => {
        const el = document.querySelector('[data-console-log]');
        return el.scrollTop + el.clientHeight >= el.scrollHeight - 2 && el.textContent.includes('línea 501');
      });
      const lines = await consoleLinesByScrolling(app.page);
      assert.equal(lines.length, 500);
      assert.equal(lines[0], 'línea 2');
      assert.equal(lines[499], 'línea 501');

      assert.equal(await app.page.getAttribute('[aria-label="Abrir consola de Minecraft"]', 'data-state'), 'idle');
      await app.emit('game-log', { instanceId: 'x', level: 'ERROR', line: 'java.lang.RuntimeException' });
      await app.page.waitForSelector('[aria-label="Abrir consola de Minecraft"][data-state="error"]');
      await app.page.click('[aria-label="Limpiar consola"]');
      await app.page.waitForSelector('[aria-label="Abrir consola de Minecraft"][data-state="idle"]');
    } finally {
      await app.close();
    }
  });

  test('a crash opens the console with its card and toasts, unless notifications are off', async () => {
    for (const notificationsEnabled of [true, false]) {
      const app = await openApp({
        responses: startupResponses(),
        storage: { 'quarn.settings.v2': settings({ notificationsEnabled }) },
      });
      try {
        await app.page.waitForSelector('#app-version[data-ready="true"]');
        await app.emit('game-crash', {
          instanceId: 'x', errorType: 'MISSING_MOD_DEPENDENCY', title: 'Falta una dependencia de mod',
          solution: 'Uno de los mods instalados necesita una librería adicional.', missingMod: 'fabric-api',
        });
        await app.page.waitForSelector('[data-crash-card]');
        assert.match(await app.page.textContent('[data-crash-card]'), /Falta una dependencia de mod.*librería adicional\.fabric-api/);
        assert.equal(await app.page.getAttribute('[aria-label="Abrir consola de Minecraft"]', 'data-state'), 'error');
        if (notificationsEnabled) {
          await toastSays(app.page, 'Crash detectado: Falta una dependencia de mod');
          // an error toast, in the error colour with its icon, beside the console, never over its newest line
          assert.equal(await app.page.getAttribute('[data-toast]', 'data-toast'), 'error');
          assert.ok(await app.page.$('[data-toast] svg.lucide'));
          const [toastBox, panel] = await Promise.all([
            app.page.locator('[data-toast]').boundingBox(),
            app.page.locator('aside[aria-label="Consola de Minecraft"]').boundingBox(),
          ]);
          assert.ok(toastBox.x + toastBox.width <= panel.x, `toast ends at ${toastBox.x + toastBox.width}, console starts at ${panel.x}`);
          const [toastBorder, errorColour] = await app.page.evaluate(() => [
            getComputedStyle(document.querySelector('[data-toast]')).borderTopColor,
            getComputedStyle(document.querySelector('[data-crash-card] svg')).color,
          ]);
          assert.equal(toastBorder.replace(/rgba?\(([^,]+,[^,]+,[^,)]+).*/, '$1'), errorColour.replace(/rgba?\(([^,]+,[^,]+,[^,)]+).*/, '$1'));
        } else {
          await settled(app.page);
          assert.equal(await app.page.locator('[data-toast-text]').count(), 0);
        }
      } finally {
        await app.close();
      }
    }
  });

  test('game exit frees the instance, adds the play time and reloads', async () => {
    const inst = instance();
    const app = await openApp({
      responses: startupResponses({ instances: [inst], running: [inst.id] }),
      storage: { 'quarn.playtime.v2': 100 },
    });
    try {
      await app.page.waitForSelector('[data-capsule="running"]');
      const reloads = (await app.calls('list_instances')).length;
      await app.emit('game-exit', { instanceId: inst.id, exitCode: 0, durationSeconds: 0 });
      await app.page.waitForSelector('[data-capsule="installed"]');
      assert.equal(await app.page.evaluate(() => localStorage.getItem('quarn.playtime.v2')), '100');
      await app.emit('game-exit', { instanceId: inst.id, exitCode: 1, durationSeconds: 95 });
      await app.page.waitForFunction(() => localStorage.getItem('quarn.playtime.v2') === '195');
      await app.page.waitForFunction((n) => window.__mock.calls.filter((c) => c.command === 'list_instances').length === n, reloads + 2);
    } finally {
      await app.close();
    }
  });
});

describe('flows', () => {
  test('play without an account asks for one', async () => {
    const inst = instance();
    const app = await openApp({ responses: startupResponses({ instances: [inst], accounts: [] }) });
    try {
      await app.page.click('[data-capsule="installed"] button');
      await app.page.waitForSelector('[role="dialog"]');
      assert.equal(await app.page.textContent('[role="dialog"] h2'), 'Añadir cuenta');
      await toastSays(app.page, 'Crea o selecciona una cuenta antes de jugar.');
      assert.equal((await app.calls('launch_minecraft_instance')).length, 0);
    } finally {
      await app.close();
    }
  });

  test('play launches with the fallback account, the stored memory and a blank Java path as null', async () => {
    const inst = instance({ name: 'Creativo' });
    const app = await openApp({
      responses: {
        ...startupResponses({ instances: [inst], accounts: [msAccount, offlineAccount], active: 'gone' }),
        launch_minecraft_instance: { defer: true },
      },
      storage: { 'quarn.settings.v2': settings({ memoryGb: 6, javaPath: '   ' }) },
    });
    try {
      await app.page.click('[data-capsule="installed"] button');
      await app.page.waitForSelector('[data-capsule="running"]');
      await toastSays(app.page, 'Iniciando Creativo...');
      const [call] = await app.calls('launch_minecraft_instance');
      assert.deepEqual(call.args, { config: { instanceId: inst.id, accountId: msAccount.id, ramMb: 6144, javaPath: null } });
      await app.settle('launch_minecraft_instance', { ok: null });
      await settled(app.page);
      assert.equal(await capsule(app.page), 'running');

      await app.setResponse('stop_minecraft_instance', { ok: true });
      await app.page.click('[data-capsule="running"] button');
      await toastSays(app.page, 'Señal de detención enviada a Minecraft.');
      assert.deepEqual((await app.calls('stop_minecraft_instance'))[0].args, { instanceId: inst.id });
      assert.equal(await capsule(app.page), 'running', 'game-exit, not the stop answer, frees the instance');
    } finally {
      await app.close();
    }
  });

  test('a failed launch frees the instance: plain errors toast, Java errors offer the runtime', async () => {
    const cases = [
      ['Esta instancia todavía no está instalada en disco. Instálala primero antes de jugar.', null],
      ['[JAVA_REQUIRED:11] Esta versión de Minecraft requiere Java 11 o superior (detectado: Java 8).', 'Java 17 requerido'],
      ['[JAVA_REQUIRED:8]', 'Java 8 requerido'],
      ['[JAVA_REQUIRED:25] Instala Java 25.', 'Java 25 requerido'],
    ];
    for (const [error, dialogTitle] of cases) {
      const inst = instance();
      const app = await openApp({
        responses: { ...startupResponses({ instances: [inst] }), launch_minecraft_instance: { err: error } },
      });
      try {
        await app.page.waitForSelector('[data-capsule="installed"]');
        const detections = (await app.calls('detect_java_installations')).length;
        await app.page.click('[data-capsule="installed"] button');
        if (dialogTitle) {
          await app.page.waitForSelector('[role="dialog"]');
          assert.equal(await app.page.textContent('[role="dialog"] h2'), dialogTitle);
          const reason = error.replace(/^\[JAVA_REQUIRED:\d+\]\s*/, '') || error;
          assert.ok((await app.page.textContent('[role="dialog"]')).includes(reason));
          await app.page.waitForFunction((n) => window.__mock.calls.filter((c) => c.command === 'detect_java_installations').length === n, detections + 1);
          assert.equal(await app.page.getAttribute('[aria-label="Abrir consola de Minecraft"]', 'data-state'), 'idle');
        } else {
          await toastSays(app.page, error);
          assert.equal(await app.page.getAttribute('[aria-label="Abrir consola de Minecraft"]', 'data-state'), 'error');
        }
        await app.page.waitForSelector('[data-capsule="installed"]');
      } finally {
        await app.close();
      }
    }
  });

  test('install queues the instance and a command that fails before any event ends in the error state', async () => {
    const inst = instance({ installed: false, version: ' 1.20.1', loader: 'Forge', loaderVersion: '47.2.0' });
    const app = await openApp({
      responses: { ...startupResponses({ instances: [inst] }), install_minecraft_instance: { defer: true } },
      storage: { 'quarn.settings.v2': settings({ javaPath: ' /opt/java/bin/java ' }) },
    });
    try {
      await app.page.click('[data-capsule="not-installed"] button');
      await app.page.waitForSelector('[data-capsule="installing"]');
      assert.match(await app.page.textContent('[data-capsule]'), /0%/);
      assert.deepEqual((await app.calls('install_minecraft_instance'))[0].args, {
        instanceId: inst.id, mcVersion: ' 1.20.1', loader: 'Forge', loaderVersion: '47.2.0', javaPath: '/opt/java/bin/java',
      });
      await app.settle('install_minecraft_instance', { err: 'Versión de Minecraft inválida.' });
      await app.page.waitForSelector('[data-capsule="not-installed"]');
      await toastSays(app.page, 'Error de instalación: Versión de Minecraft inválida.');
    } finally {
      await app.close();
    }
  });

  test('an install command failing after its progress events leaves the events in charge', async () => {
    const inst = instance({ installed: false });
    const app = await openApp({ responses: { ...startupResponses({ instances: [inst] }), install_minecraft_instance: { defer: true } } });
    try {
      await app.page.click('[data-capsule="not-installed"] button');
      await app.emit('install-progress', { instanceId: inst.id, status: 'installing', phase: 'Assets', percent: 30, currentFile: '', error: null });
      await app.page.waitForFunction(() => /30%/.test(document.querySelector('[data-capsule]').textContent));
      await app.settle('install_minecraft_instance', { err: 'Cancelado.' });
      await settled(app.page);
      assert.equal(await capsule(app.page), 'installing');
      assert.match(await app.page.textContent('[data-capsule]'), /30%/);
    } finally {
      await app.close();
    }
  });

  test('one toast at a time: the next replaces it, its button hides it', async () => {
    const app = await openApp({
      responses: { ...startupResponses(), remove_account: { err: 'La cuenta no existe.' }, set_active_account: { err: 'La cuenta seleccionada no existe.' } },
    });
    try {
      await app.page.waitForSelector('#app-version[data-ready="true"]');
      await app.page.click('[aria-label="Selector de cuenta"]');
      await app.page.click('[aria-label="Quitar Alex_01"]');
      await toastSays(app.page, 'La cuenta no existe.');
      await app.page.click('[data-account-row="acc-offline"]');
      await toastSays(app.page, 'La cuenta seleccionada no existe.');
      assert.equal(await app.page.$$eval('[data-toast]', (els) => els.length), 1);
      assert.equal(await app.page.getAttribute('[data-toast]', 'data-toast'), 'error');
      await app.page.click('[aria-label="Cerrar aviso"]');
      await app.page.waitForSelector('[data-toast]', { state: 'detached' });
    } finally {
      await app.close();
    }
  });

  test('a toast hides itself after its time on the page clock', async () => {
    const app = await openApp({ realToastTimer: true, responses: { ...startupResponses(), remove_account: { err: 'La cuenta no existe.' } } });
    try {
      await app.page.waitForSelector('#app-version[data-ready="true"]');
      await app.page.click('[aria-label="Selector de cuenta"]');
      await app.page.click('[aria-label="Quitar Alex_01"]');
      await toastSays(app.page, 'La cuenta no existe.');
      await app.page.waitForSelector('[data-toast]', { state: 'detached', timeout: 20000 });
    } finally {
      await app.close();
    }
  });
});

describe('view switching', () => {
  // Clicks a tab and follows the two views: right after the click (once React has committed)
  // and then frame by frame until the old one is gone and the new one fully shown. Each sample
  // holds whether the old view is still there, its opacity and whether it takes input, and the
  // new view's opacity (null while it is not in the page).
  const followSwitch = (page, label, oldView, newView) =>
    page.evaluate(
      ([l, o, n]) =>
        new Promise((resolve) => {
          const layer = (v) => document.querySelector(`main [data-view="${v}"]`)?.parentElement ?? null;
          const look = () => {
            const old = layer(o);
            const next = layer(n);
            return {
              old: old !== null,
              oldOpacity: old ? Number(getComputedStyle(old).opacity) : null,
              oldInert: old?.inert ?? null,
              oldHidden: old?.getAttribute('aria-hidden') ?? null,
              next: next ? Number(getComputedStyle(next).opacity) : null,
            };
          };
          const frames = [];
          const start = performance.now();
          document.querySelector(`nav [aria-label="${l}"]`).click();
          queueMicrotask(() => {
            const atClick = look();
            const sample = () => {
              const f = look();
              frames.push(f);
              if ((!f.old && f.next === 1) || performance.now() - start > 30000) resolve({ atClick, frames });
              else requestAnimationFrame(sample);
            };
            requestAnimationFrame(sample);
          });
        }),
      [label, oldView, newView],
    );

  const cases = [
    { motion: true, name: 'with motion the new view is built at once, unseen until the old one has faded out' },
    { motion: false, name: 'without motion the new view replaces the old one at once' },
  ];
  for (const { motion, name } of cases) {
    test(name, async () => {
      const app = await openApp({ responses: startupResponses({}), storage: { 'quarn.settings.v2': JSON.stringify(settings({ motion })) } });
      try {
        await settled(app.page);
        await app.page.waitForSelector('[data-view="dashboard"]');
        // the switch to a view whose chunk has come (a busy machine may still be loading it)
        await app.page.waitForFunction(() => performance.getEntriesByName('quarn-views-loaded').length === 1, null, { timeout: 30000 });
        const { atClick, frames } = await followSwitch(app.page, 'Servidores', 'dashboard', 'servers');
        const trace = JSON.stringify({ atClick, frames });
        assert.equal(atClick.next, motion ? 0 : 1, `the new view is in the page at once: ${trace}`);
        if (atClick.old) assert.deepEqual([atClick.oldInert, atClick.oldHidden], [true, 'true'], 'the leaving view takes no input');
        const last = frames.at(-1);
        assert.deepEqual([last.old, last.next], [false, 1], `the old view is gone and the new one fully shown: ${trace}`);
        for (const f of frames.filter((x) => x.oldOpacity > 0)) {
          assert.equal(f.next, 0, `nothing of the new view shows while the old one is visible: ${trace}`);
        }
      } finally {
        await app.close();
      }
    });
  }

  // A round trip through the dashboard with no frame between its two clicks: both in one task
  // (the page handles both choices in one update) or the second in a task of its own, while the
  // library that left is still in the page. Each time the library shown is a new one; choosing
  // the tab that is already shown keeps it as it is.
  const ROUND_TRIPS = {
    'one task': () => {
      document.querySelector('nav [aria-label="Centro de quarn"]').click();
      document.querySelector('nav [aria-label="Biblioteca"]').click();
    },
    'two tasks': async () => {
      document.querySelector('nav [aria-label="Centro de quarn"]').click();
      await new Promise((resolve) => setTimeout(resolve));
      document.querySelector('nav [aria-label="Biblioteca"]').click();
    },
  };
  for (const motion of [true, false]) {
    test(`${motion ? 'with' : 'without'} motion a tab chosen again gets a new view, however quick the round trip`, async () => {
      const app = await openApp({ responses: startupResponses({ instances: [instance({ name: 'Aldea' })] }), storage: { 'quarn.settings.v2': JSON.stringify(settings({ motion })) } });
      const { page } = app;
      const search = `${presentView('library')} [aria-label="Buscar instancias"]`;
      // types a search and marks the library's element, to tell it from a library built later
      const searchNothing = async () => {
        await page.fill(search, 'nada de esto');
        await page.waitForSelector(`${presentView('library')} [data-library-empty="search"]`);
        await page.$eval(presentView('library'), (view) => (view.dataset.seen = 'true'));
      };
      try {
        await openLibrary(page);
        await searchNothing();
        await page.click('nav [aria-label="Biblioteca"]');
        await settled(page);
        assert.equal(await page.inputValue(search), 'nada de esto', 'the tab shown, chosen again, keeps its view');
        for (const [name, roundTrip] of Object.entries(ROUND_TRIPS)) {
          await page.evaluate(roundTrip);
          await viewShown(page, 'library');
          assert.equal(await page.getAttribute(presentView('library'), 'data-seen'), null, `${name}: a new library`);
          assert.equal(await page.inputValue(search), '', `${name}: its search starts empty`);
          await searchNothing();
        }
      } finally {
        await app.close();
      }
    });
  }

  test('a tab chosen before its view has loaded keeps the old view until it comes, then the new one rises in', async () => {
    // the servers view's code comes late, as on a first start of a busy machine: held until the tab
    // was chosen and 0.7 s more, however early the page asked for it (a settled page loads the other
    // views' code). The page that only lent its tab is gone first, or its own asking would count.
    const lender = await openApp();
    const { page } = lender;
    await lender.close();
    let asked = 0;
    let chosen;
    const tabChosen = new Promise((resolve) => (chosen = resolve));
    const chunk = /\/assets\/ServersView-[^/]+\.js$/;
    await page.route(chunk, async (route) => {
      asked++;
      await tabChosen;
      await new Promise((resolve) => setTimeout(resolve, 700));
      await route.continue();
    });
    const app = await openApp({ responses: startupResponses({}), storage: { 'quarn.settings.v2': JSON.stringify(settings({ motion: true })) } });
    try {
      await page.waitForSelector('main [data-view="dashboard"]');
      // the layers of the view area, with the view each holds (null for an empty one), its opacity and
      // how far below its place it is: looked at right after the click, at every change of the area's
      // content (before the page draws it: a busy machine may draw one frame in a second, and so pass
      // over the whole rise-in between two frames) and at each frame until the new view is in place
      await page.evaluate(() => {
        window.__switchLooks = new Promise((resolve) => {
          const area = document.querySelector('main');
          const look = () =>
            [...area.querySelectorAll(':scope > div')].map((layer) => {
              const style = getComputedStyle(layer);
              return {
                view: layer.querySelector(':scope > [data-view]')?.getAttribute('data-view') ?? null,
                opacity: Number(style.opacity),
                below: style.transform === 'none' ? 0 : new DOMMatrixReadOnly(style.transform).m42,
              };
            });
          const seen = [];
          const changes = new MutationObserver(() => seen.push({ at: 'change', layers: look() }));
          changes.observe(area, { childList: true, subtree: true });
          const start = performance.now();
          document.querySelector('nav [aria-label="Servidores"]').click();
          queueMicrotask(() => seen.push({ at: 'click', layers: look() }));
          const sample = () => {
            const layers = look();
            seen.push({ at: 'frame', layers });
            const done = layers.length === 1 && layers[0].view === 'servers' && layers[0].opacity === 1 && layers[0].below === 0;
            if (done || performance.now() - start > 30000) {
              changes.disconnect();
              resolve(seen);
            } else requestAnimationFrame(sample);
          };
          requestAnimationFrame(sample);
        });
      });
      chosen();
      const looks = await page.evaluate(() => window.__switchLooks);
      const trace = JSON.stringify(looks);
      assert.equal(asked, 1, 'the chunk was asked for once');
      for (const { layers } of looks) {
        assert.ok(layers.length > 0 && layers.every((layer) => layer.view !== null), `never an empty view area: ${trace}`);
      }
      const arrival = looks.findIndex(({ layers }) => layers.some((layer) => layer.view === 'servers'));
      assert.ok(arrival > 0, `the dashboard stays while the code loads: ${trace}`);
      // it comes with its rise-in: put in the page unseen and below its place, then whole and in place
      const entering = looks[arrival].layers.find((layer) => layer.view === 'servers');
      assert.ok(entering.opacity < 0.5 && entering.below > 0, `the new view comes in unseen, below its place: ${trace}`);
      assert.deepEqual(looks.at(-1).layers, [{ view: 'servers', opacity: 1, below: 0 }], trace);
    } finally {
      chosen();
      await page.unroute(chunk);
      await app.close();
    }
  });
});

describe('document handlers', () => {
  test('reload, print, save, source and developer keys are swallowed; others pass', async () => {
    const app = await openApp({ responses: startupResponses() });
    try {
      await app.page.evaluate(() => {
        window.__seen = [];
        document.addEventListener('keydown', (e) => ['Control', 'Shift', 'Meta'].includes(e.key) || window.__seen.push(`${e.ctrlKey ? 'C' : ''}${e.metaKey ? 'M' : ''}${e.shiftKey ? 'S' : ''}+${e.key}`));
      });
      const swallowed = ['F5', 'F12', 'Control+r', 'Control+Shift+R', 'Meta+r', 'Control+p', 'Control+s', 'Control+u', 'Control+Shift+I', 'Control+Shift+J', 'Control+Shift+C', 'Meta+Shift+i'];
      for (const k of swallowed) await app.page.keyboard.press(k);
      assert.deepEqual(await app.page.evaluate(() => window.__seen), []);
      for (const k of ['Control+f', 'Control+c', 'a', 'Escape']) await app.page.keyboard.press(k);
      assert.deepEqual(await app.page.evaluate(() => window.__seen), ['C+f', 'C+c', '+a', '+Escape']);
    } finally {
      await app.close();
    }
  });

  test('the context menu opens only on editable text fields; images and links cannot be dragged', async () => {
    const app = await openApp({ responses: startupResponses() });
    try {
      const results = await app.page.evaluate(() => {
        const host = document.createElement('div');
        host.innerHTML = `
          <input id="t" /><input id="ro" readonly /><input id="cb" type="checkbox" /><input id="pw" type="password" />
          <input id="range" type="range" /><textarea id="ta"></textarea><div id="ce" contenteditable="true"><b id="inner">x</b></div>
          <button id="btn">b</button><img id="img" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" /><a id="a" href="#"><span id="sp">l</span></a>`;
        document.body.appendChild(host);
        const menu = (id) => {
          const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
          return document.getElementById(id).dispatchEvent(ev);
        };
        const drag = (id) => document.getElementById(id).dispatchEvent(new DragEvent('dragstart', { bubbles: true, cancelable: true }));
        return {
          menu: Object.fromEntries(['t', 'ro', 'cb', 'pw', 'range', 'ta', 'ce', 'inner', 'btn', 'img'].map((id) => [id, menu(id)])),
          drag: Object.fromEntries(['img', 'a', 'sp', 'btn'].map((id) => [id, drag(id)])),
        };
      });
      assert.deepEqual(results.menu, { t: true, ro: false, cb: false, pw: true, range: false, ta: true, ce: true, inner: true, btn: false, img: false });
      assert.deepEqual(results.drag, { img: false, a: false, sp: false, btn: true });
    } finally {
      await app.close();
    }
  });
});
