// The Java-required dialog against a mock bridge: its four ways of opening, its installation with
// progress filtered by major, the retry of the launch, and a requirement no managed runtime meets.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, openApp, settled, startupResponses } from '../harness.mjs';
import { dialog, dialogClosed, settings, toastText, toastSays } from '../views.mjs';

after(closeHarness);

describe('Java dialog', () => {
  const temurin = (major) => ({ path: `/data/runtimes/java-${major}/bin/java`, majorVersion: major, managed: true, label: `Java ${major} (Quarn Temurin)` });
  const detected = { hasAnyJava: true, installations: [temurin(17), { path: '/usr/lib/jvm/java-11/bin/java', majorVersion: 11, managed: false, label: 'Java 11 (Sistema)' }, temurin(8), temurin(7)] };
  const buttons = (page) => page.$$eval('[role="dialog"] button', (els) => els.filter((b) => !b.getAttribute('aria-label')).map((b) => b.textContent.trim()));

  test('a launch that needs Java offers the mapped major, installs it with filtered progress, and retries the launch', async () => {
    const target = instance({ name: 'Aventura' });
    const app = await openApp({
      responses: {
        ...startupResponses({ instances: [target], java: detected }),
        launch_minecraft_instance: { err: '[JAVA_REQUIRED:11]\nEsta versión de Minecraft requiere Java 11 o superior.' },
        install_managed_java: { defer: true },
      },
    });
    const { page } = app;
    try {
      await page.click('[data-capsule="installed"] button');
      await page.waitForSelector('[data-java-state="offer"]');
      assert.equal(await dialog(page).locator('h2').textContent(), 'Java 17 requerido');
      const text = await dialog(page).textContent();
      assert.match(text, /Runtime oficial Eclipse Temurin verificado con SHA-256/);
      assert.match(text, /Necesitas Java 17 para esta versión de Minecraft\s*Esta versión de Minecraft requiere Java 11 o superior\./);
      // the first three detected runtimes with label and path
      assert.deepEqual(
        await page.$$eval('[role="dialog"] li', (els) => els.map((e) => e.textContent)),
        ['Java 17 (Quarn Temurin)/data/runtimes/java-17/bin/java', 'Java 11 (Sistema)/usr/lib/jvm/java-11/bin/java', 'Java 8 (Quarn Temurin)/data/runtimes/java-8/bin/java'],
      );
      assert.deepEqual(await buttons(page), ['Instalar Java 17 automáticamente (Recomendado)', 'Instalar Java 21', 'Descargar manual', 'Recordármelo más tarde']);

      await page.click('text=Instalar Java 17 automáticamente (Recomendado)');
      await page.waitForSelector('[data-java-progress]');
      assert.deepEqual((await app.calls('install_managed_java'))[0].args, { majorVersion: 17 });
      const shownProgress = () => page.$eval('[data-java-progress]', (e) => e.textContent.trim());
      assert.equal(await shownProgress(), 'Descargando Java 17...5%');
      // progress of another major is not this installation's
      await app.emit('java-install-progress', { majorVersion: 21, status: 'installing', phase: 'Descargando Java 21 (10 / 40 MB)', percent: 30, javaPath: null, error: null });
      await settled(page);
      assert.equal(await shownProgress(), 'Descargando Java 17...5%');
      await app.emit('java-install-progress', { majorVersion: 17, status: 'installing', phase: 'Extrayendo Java 17 en Quarn...', percent: 84, javaPath: null, error: null });
      await page.waitForFunction(() => /Extrayendo Java 17 en Quarn\.\.\.84%/.test(document.querySelector('[data-java-progress]').textContent));
      assert.ok((await buttons(page)).length === 4 && (await page.$$('[role="dialog"] button:disabled')).length === 4, 'every choice waits');
      await page.keyboard.press('Escape');
      await settled(page);
      assert.ok(await page.$('[role="dialog"]'), 'no closing while installing');

      await app.setResponse('launch_minecraft_instance', { ok: null });
      await app.settle('install_managed_java', { ok: temurin(17) });
      await page.waitForSelector('[data-java-state="installed"]');
      assert.equal(await dialog(page).locator('h2').textContent(), 'Java 17 instalado');
      assert.match(await dialog(page).textContent(), /¡Java 17 quedó instalado y configurado automáticamente!/);
      await toastSays(page, 'Java 17 instalado correctamente en Quarn.');
      const detections = (await app.calls('detect_java_installations')).length;
      assert.ok(detections >= 3, 'start-up, after the failed launch, after the installation');
      await page.click('text=Iniciar Minecraft ahora');
      await dialogClosed(page);
      await toastSays(page, 'Iniciando Aventura...');
      assert.equal((await app.calls('launch_minecraft_instance')).length, 2);
    } finally {
      await app.close();
    }
  });

  test('the occasions: no Java at start-up (21, no retry), an installation error (no retry), and which major each marker maps to', async () => {
    const target = instance({ name: 'Mundo', installed: false });
    const app = await openApp({
      responses: {
        ...startupResponses({ instances: [target], java: { hasAnyJava: false, installations: [] } }),
        install_managed_java: { ok: temurin(21) },
      },
    });
    const { page } = app;
    try {
      await page.waitForSelector('[data-java-state="offer"]');
      assert.equal(await dialog(page).locator('h2').textContent(), 'Java 21 requerido');
      assert.match(await dialog(page).textContent(), /No se detectó Java instalado en tu equipo\s*No encontramos Java instalado en tu PC\./);
      await page.click('text=Instalar Java 21 automáticamente (Recomendado)');
      await page.waitForSelector('[data-java-state="installed"]');
      assert.deepEqual(await buttons(page), ['Cerrar'], 'no launch to retry');
      await page.click('[role="dialog"] >> text=Cerrar');
      await dialogClosed(page);
      // the installation's own toast goes first
      await page.evaluate(() => document.querySelector('[aria-label="Cerrar aviso"]')?.click()); // gone by itself already, or closed now
      await page.waitForSelector('[data-toast]', { state: 'detached' });

      for (const [marker, title, alternative] of [
        ['[JAVA_REQUIRED:16] Requiere Java 16.', 'Java 17 requerido', 'Instalar Java 21'],
        ['[JAVA_REQUIRED:8] Requiere Java 8.', 'Java 8 requerido', 'Instalar Java 21'],
        ['[JAVA_REQUIRED:21] Requiere Java 21.', 'Java 21 requerido', 'Instalar Java 17'],
      ]) {
        await app.emit('install-progress', { instanceId: target.id, status: 'error', phase: 'Error de instalación', percent: 0, currentFile: '', error: marker });
        await page.waitForSelector('[data-java-state="offer"]');
        assert.equal(await dialog(page).locator('h2').textContent(), title, marker);
        assert.ok((await buttons(page)).includes(alternative), marker);
        assert.equal(await toastText(page), null, 'a Java error opens the dialog instead of a toast');
        await page.click('text=Recordármelo más tarde');
        await dialogClosed(page);
      }
    } finally {
      await app.close();
    }
  });

  test('a requirement above 21 names the version and offers only the manual download and closing', async () => {
    const target = instance({ name: 'Futuro' });
    const app = await openApp({
      responses: {
        ...startupResponses({ instances: [target], java: detected }),
        launch_minecraft_instance: { err: '[JAVA_REQUIRED:25] Minecraft 26.1 necesita Java 25.' },
        'plugin:opener|open_url': { ok: null },
      },
    });
    const { page } = app;
    try {
      await page.click('[data-capsule="installed"] button');
      await page.waitForSelector('[data-java-state="manual"]');
      assert.equal(await dialog(page).locator('h2').textContent(), 'Java 25 requerido');
      assert.match(await dialog(page).textContent(), /Necesitas Java 25 para esta versión de Minecraft\s*Minecraft 26\.1 necesita Java 25\./);
      assert.match(await page.textContent('[data-java-manual-note]'), /Descarga Java 25/);
      assert.deepEqual(await buttons(page), ['Descargar manual', 'Recordármelo más tarde']);
      await page.click('text=Descargar manual');
      await page.waitForFunction(() => window.__mock.calls.some((c) => c.command === 'plugin:opener|open_url'));
      assert.deepEqual((await app.calls('plugin:opener|open_url'))[0].args, { url: 'https://adoptium.net/temurin/releases/?version=25' });
      // (a dialog that closes stays in the page while it fades out)
      await settled(page);
      assert.ok(await page.$('[role="dialog"]'), 'the dialog stays open');
      assert.equal((await app.calls('install_managed_java')).length, 0);
      await page.click('text=Recordármelo más tarde');
      await dialogClosed(page);
    } finally {
      await app.close();
    }
  });

  test('a failed installation shows its text and allows the other major; before any report the heading says no Java was found', async () => {
    const target = instance({ name: 'Mundo' });
    const app = await openApp({
      responses: {
        ...startupResponses({ instances: [target] }),
        detect_java_installations: { defer: true },
        launch_minecraft_instance: { err: '[JAVA_REQUIRED:21] Requiere Java 21.' },
        install_managed_java: { err: 'El hash SHA-256 de Java no coincide. Descarga cancelada por seguridad.' },
      },
    });
    const { page } = app;
    try {
      await page.click('[data-capsule="installed"] button');
      await page.waitForSelector('[data-java-state="offer"]');
      assert.match(await dialog(page).textContent(), /No se detectó Java instalado en tu equipo/);
      await page.click('text=Instalar Java 21 automáticamente (Recomendado)');
      await page.waitForSelector('[data-error-box]');
      assert.equal(await page.textContent('[data-error-box]'), 'El hash SHA-256 de Java no coincide. Descarga cancelada por seguridad.');
      await app.setResponse('install_managed_java', { ok: temurin(17) });
      await page.click('text=Instalar Java 17');
      await page.waitForSelector('[data-java-state="installed"]');
      assert.deepEqual((await app.calls('install_managed_java')).map((c) => c.args.majorVersion), [21, 17]);
      assert.equal(await dialog(page).locator('h2').textContent(), 'Java 17 instalado');
    } finally {
      await app.close();
    }
  });
});
