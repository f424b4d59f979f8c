// The real launcher against a loopback mirror of the game's downloads, offscreen: a local
// account through its dialog, an instance created through the new-instance dialog, seen
// queued and then installing from the back end's own events, its memory edited, a launch
// whose Java no managed runtime meets, and its deletion with its folder; then the library and
// the dialogs captured in the app's own engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { artifactsDir, sourceDir, startApp, testLauncherPath, until } from '../lib/app.mjs';
import { toastSays, watchToasts } from '../lib/toasts.mjs';
import { publishGameVersion, startMirror } from '../lib/mirror.mjs';
import { openTab } from '../lib/view_area.mjs';

const ready = '#app-version[data-ready="true"]';
const realManifest = path.resolve(sourceDir, '..', 'shared', 'fixtures', 'real', 'mojang', 'version_manifest_v2.json');

// The official list as the game publishes it when the real copy is at hand, else a short one.
function officialVersions() {
  if (existsSync(realManifest)) return JSON.parse(readFileSync(realManifest, 'utf8')).versions;
  return [
    { id: '24w14a', type: 'snapshot', url: 'https://piston-meta.mojang.com/v1/packages/0/24w14a.json', time: '2024-04-03T12:00:00+00:00', releaseTime: '2024-04-03T12:00:00+00:00', sha1: '0'.repeat(40), complianceLevel: 1 },
    { id: '1.20.4', type: 'release', url: 'https://piston-meta.mojang.com/v1/packages/0/1.20.4.json', time: '2023-12-07T12:56:20+00:00', releaseTime: '2023-12-07T12:56:20+00:00', sha1: '0'.repeat(40), complianceLevel: 1 },
  ];
}

test('create, install, edit, launch and delete an instance through the views, and capture them', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quarn-library-e2e-'));
  const mirror = await startMirror(dir);
  let app;
  try {
    const listed = officialVersions();
    const latest = listed.find((v) => v.type === 'release').id;
    // The client jar is held while the test looks at the installing card: on a busy machine that
    // can outlast the 30 s a body may go without data, which is not what this test is about.
    app = await startApp({ launcher: testLauncherPath, args: [...mirror.launcherArgs, '--stall-seconds', '600'] });
    const { page } = app;
    await watchToasts(page);
    const shot = async (name) => {
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: path.join(artifactsDir, `${name}.png`) });
    };
    const toast = (text) => toastSays(page, text);
    const closed = () => page.waitForSelector('[role="dialog"]', { state: 'detached' });
    // A fresh page on the library (a machine without Java is offered one at every start).
    const reopenLibrary = async () => {
      await page.reload();
      await page.waitForSelector(ready, { timeout: 20000 });
      if (await page.$('[data-java-state]')) await page.click('text=Recordármelo más tarde');
      await openTab(page, 'library');
      await page.waitForSelector('[data-instance]');
    };
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.waitForSelector(ready, { timeout: 20000 });
    const invoke = (command, args) =>
      page.evaluate(([c, a]) => window.__QUARN_IPC__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: String(e) })), [command, args]);
    // The game asks for a Java newer than any the launcher installs itself, and than any on
    // this machine (which may well have Java 25).
    const javas = (await invoke('detect_java_installations', {})).ok?.installations ?? [];
    const javaMajor = Math.max(25, ...javas.map((j) => j.majorVersion + 1));
    const { clientUrl } = publishGameVersion(mirror, { id: latest, listed, javaMajor });
    // A machine without any Java is offered one at start-up; that offer is not this test's.
    await page.waitForFunction(() => performance.getEntriesByName('quarn-settled').length === 1, null, { timeout: 20000 });
    if (await page.$('[data-java-state]')) {
      await page.click('text=Recordármelo más tarde');
      await closed();
    }

    // A local account, through the title bar and the add-account dialog.
    await page.click('[aria-label="Selector de cuenta"]');
    await page.click('[role="menu"] >> text=Añadir cuenta');
    await page.click('text=Cuenta Local');
    await page.fill('#offline-username', 'Quarnauta');
    await page.click('text=Crear perfil local');
    await closed();
    await toast('Cuenta local «Quarnauta» creada.');

    // The new-instance dialog lists the official versions from the mirror, newest release first.
    // Created from the library's own empty state, so that the card is drawn the moment the
    // instance exists.
    const release = mirror.hold(clientUrl);
    await openTab(page, 'library');
    await page.click('[data-library-empty] >> text=Nueva instancia');
    await page.waitForFunction((v) => document.querySelector('[data-version-selector] span')?.textContent === v, latest, { timeout: 20000 });
    await page.fill('#new-instance-name', 'Aventura E2E');
    await shot('library-app-new-instance');
    // Every state the card passes through is recorded, from its first drawing on.
    await page.evaluate(() => {
      window.__cardStates = [];
      const note = () => {
        const c = document.querySelector('[data-instance]');
        if (!c) return;
        const entry = `${c.dataset.state}|${c.querySelector('[data-status]')?.textContent ?? ''}`;
        if (window.__cardStates.at(-1) !== entry) window.__cardStates.push(entry);
      };
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await page.click('button[type="submit"]');
    await closed();
    await page.waitForSelector('[data-view="library"] [data-instance]');
    const id = await page.getAttribute('[data-instance]', 'data-instance');
    const folder = path.join(app.dataHome, 'zad.ezozeveradevo.rar', 'instances', id);
    assert.ok(existsSync(path.join(folder, 'instance.json')));

    // Held at the client jar: the back end's first event has moved the card past its queued record.
    await until(() => mirror.requests.includes(clientUrl), { what: 'the client jar asked for' });
    await page.waitForFunction(() => /Consultando manifiesto oficial de Mojang/.test(document.querySelector('[data-instance] [data-status]')?.textContent ?? ''), null, { timeout: 20000 });
    const states = await page.evaluate(() => window.__cardStates);
    assert.match(states[0], /^installing\|Preparando descarga\.\.\.0%$/, `first drawn queued: ${states}`);
    assert.ok(states.some((s) => /^installing\|Consultando manifiesto oficial de Mojang/.test(s)), `then the back end's phases: ${states}`);
    assert.equal(await page.isDisabled('[data-instance] [aria-label="Eliminar instancia"]'), true);
    await page.evaluate(() => document.querySelector('[aria-label="Cerrar aviso"]')?.click()); // a notice showing now, if any
    await shot('library-app-installing');
    release();
    await page.waitForSelector('[data-instance][data-state="ready"]', { timeout: 60000 });
    assert.equal(JSON.parse(readFileSync(path.join(folder, 'instance.json'), 'utf8')).installed, true);

    // Its own memory, through the instance settings.
    await page.click('[data-instance] [aria-label="Ajustes y memoria RAM"]');
    await page.waitForSelector('[data-memory-panel="global"]');
    await page.click('[aria-label="Memoria RAM personalizada"]');
    await page.fill('#instance-memory-mb', '3072');
    await page.fill('#instance-settings-jvm', ' -XX:+UseG1GC ');
    await shot('library-app-instance-settings');
    await page.click('text=Guardar instancia');
    await closed();
    await toast('Ajustes guardados para «Aventura E2E» (3 GB RAM).');
    assert.equal(await page.textContent('[data-instance] [data-memory-chip="own"]'), '3 GB');
    const saved = JSON.parse(readFileSync(path.join(folder, 'instance.json'), 'utf8'));
    assert.deepEqual([saved.memoryMb, saved.jvmArgs], [3072, '-XX:+UseG1GC']);

    // The game wants a Java the launcher cannot install: the dialog names it and offers only the
    // manual download.
    await page.click('[data-instance] [data-main-action="play"]');
    await page.waitForSelector('[data-java-state], [data-toast="error"]', { timeout: 20000 });
    assert.ok(await page.$('[data-java-state="manual"]'), `the Java dialog, not: ${await page.textContent('body')}`);
    assert.equal(await page.textContent('[role="dialog"] h2'), `Java ${javaMajor} requerido`);
    assert.equal(await page.locator('text=Instalar Java 21 automáticamente (Recomendado)').count(), 0);
    await page.evaluate(() => document.querySelector('[aria-label="Cerrar aviso"]')?.click()); // a notice showing now, if any
    await shot('library-app-java-required');
    await page.click('text=Recordármelo más tarde');
    await closed();
    assert.equal(await page.getAttribute('[data-instance]', 'data-state'), 'ready', 'the failed launch freed the instance');

    // Deleted with its folder.
    await page.click('[data-instance] [aria-label="Eliminar instancia"]');
    await page.check('[role="dialog"] input[type="checkbox"]');
    await shot('library-app-delete');
    await page.click('[data-confirm-delete]');
    await closed();
    await toast('Instancia eliminada.');
    await page.waitForSelector('[data-library-empty="library"]');
    assert.equal(existsSync(folder), false);

    // The library in the app's engine, with instances in several states.
    for (const [name, icon, loader, version] of [
      ['Supervivencia con amigos', 'block:grass', 'Fabric', '1.21.4'],
      ['Técnico con Create, Mekanism y un nombre que no cabe', 'block:crafting_table', 'Forge', '1.20.1'],
      ['Creativo', 'block:diamond', 'Vanilla', latest],
      ['Obsidiana', 'block:obsidian', 'Quilt', '1.20.4'],
      ['Aventura en el Nether', 'block:bricks', 'NeoForge', '1.21.1'],
    ]) {
      const created = await invoke('create_instance', { payload: { name, icon, version, loader } });
      assert.ok(created.ok, created.err);
    }
    for (const theme of ['dark', 'light']) {
      for (const [width, height] of [[1000, 660], [1920, 1080]]) {
        await page.evaluate((t) => localStorage.setItem('quarn.settings.v2', JSON.stringify({ language: 'es', compact: false, motion: false, javaPath: '', memoryGb: 4, theme: t })), theme);
        await page.setViewportSize({ width, height });
        await reopenLibrary();
        assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
        for (const layout of ['grid', 'list']) {
          await page.click(layout === 'grid' ? '[aria-label="Vista en cuadrícula"]' : '[aria-label="Vista en lista"]');
          await until(() => page.evaluate((l) => document.querySelector('[data-instance-list]')?.dataset.instanceList === l && document.getAnimations().every((a) => a.playState !== 'running'), layout), { what: `the ${layout} at rest` });
          await shot(`library-app-${theme}-${layout}-${width}x${height}`);
        }
      }
    }

    // The remaining dialogs at 1360×860.
    await page.setViewportSize({ width: 1360, height: 860 });
    await reopenLibrary();
    await page.click('[data-instance] [title="Cambiar icono o subir imagen PNG"]');
    await page.waitForSelector('[data-block-choice]');
    await shot('library-app-icon-picker');
    await page.keyboard.press('Escape');
    await closed();
    await page.click('[aria-label="Selector de cuenta"]');
    await page.click('[role="menu"] >> text=Añadir cuenta');
    await page.waitForSelector('[data-account-mode="microsoft"]');
    await shot('library-app-add-account');
    await page.keyboard.press('Escape');
    await closed();

    // A long library in this engine: only the cards near the visible part are built, and
    // scrolling reaches the oldest instance.
    for (let i = 0; i < 80; i++) {
      const created = await invoke('create_instance', { payload: { name: `Mundo ${String(i).padStart(2, '0')}`, version: '1.21.4', loader: 'Fabric' } });
      assert.ok(created.ok, created.err);
    }
    await reopenLibrary();
    const built = await page.$$eval('[data-instance]', (els) => els.length);
    assert.ok(built < 40, `${built} of 85 cards built`);
    await page.$eval('[data-instance-list]', (el) => el.scrollTo(0, el.scrollHeight));
    await page.waitForSelector('[data-instance] h3:text-is("Supervivencia con amigos")');
    assert.deepEqual(errors, []);
  } finally {
    await app?.stop();
    await mirror.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
