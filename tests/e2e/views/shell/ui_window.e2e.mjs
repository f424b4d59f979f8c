// The real launcher offscreen: the embedded front end mounts in Qt WebEngine, a real
// command round trip updates the page, and the window is captured in the three themes at
// the initial and the minimum size, with the account menu and a dock tooltip.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { artifactsDir, startApp } from '../../lib/app.mjs';
import { openTab } from '../../lib/view_area.mjs';

const ready = '#app-version[data-ready="true"]';

test('the launcher window in every theme, at the initial and the minimum size', async () => {
  const app = await startApp();
  const { page } = app;
  try {
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.waitForSelector(ready, { timeout: 20000 });

    // get_app_version answered through the real bridge and the badge shows it
    assert.equal(await page.textContent('#app-version'), 'v0.2.0');
    assert.deepEqual(await page.evaluate(() => [window.innerWidth, window.innerHeight]), [1360, 860]);

    // the page's own fonts come from the embedded set
    await page.evaluate(() => document.fonts.ready);
    const fonts = await page.evaluate(() => [
      document.fonts.check('600 14px "Inter Variable"'),
      document.fonts.check('700 26px "Plus Jakarta Sans Variable"'),
    ]);
    assert.deepEqual(fonts, [true, true]);

    // a command that is not built yet fails gracefully: the shell stays usable
    await openTab(page, 'library');
    await openTab(page, 'dashboard');

    // Give the launcher an account and two instances through the real commands, where the
    // back end has them already; the page then shows them after a reload.
    const invoke = (command, args) =>
      page.evaluate(([c, a]) => window.__QUARN_IPC__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: String(e) })), [command, args]);
    // without an X server there is no pointer to ask about: a move asked for does nothing and
    // answers; one that does not say which press it is for is refused
    assert.deepEqual(await invoke('plugin:window|start_dragging', { x: 700, y: 400 }), { ok: null });
    assert.match((await invoke('plugin:window|start_dragging', {})).err, /^No se movió la ventana: /);
    const account = await invoke('create_offline_account', { username: 'Quarnauta' });
    for (const [name, icon, loader, version] of [
      ['Supervivencia', 'block:grass', 'Fabric', '1.21.4'],
      ['Técnico con Create', 'block:crafting_table', 'Forge', '1.20.1'],
    ]) {
      await invoke('create_instance', {
        payload: { name, icon, customIconPath: null, version, loader, loaderVersion: null, memoryMb: null, javaPath: null, jvmArgs: null },
      });
    }

    // policy violations seen while each page runs
    const violations = [];
    const watchPolicy = () =>
      page.evaluate(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
      });
    const collectViolations = async () => violations.push(...(await page.evaluate(() => window.__violations ?? [])));

    // Acceptance shots: the dashboard frame, the account menu and a dock tooltip in every
    // theme at the initial and at the minimum window size, and the classic layout.
    const shots = [];
    for (const theme of ['dark', 'oled', 'light']) {
      for (const [width, height] of [[1360, 860], [1000, 660]]) shots.push({ theme, layoutMode: 'modern', width, height });
    }
    shots.push({ theme: 'dark', layoutMode: 'classic', width: 1360, height: 860 }, { theme: 'light', layoutMode: 'classic', width: 1360, height: 860 });
    for (const { theme, layoutMode, width, height } of shots) {
      await page.evaluate(
        ([t, l]) =>
          localStorage.setItem(
            'quarn.settings.v2',
            JSON.stringify({ language: 'es', compact: false, motion: true, javaPath: '', memoryGb: 4, theme: t, layoutMode: l }),
          ),
        [theme, layoutMode],
      );
      await page.setViewportSize({ width, height });
      await page.reload();
      await watchPolicy();
      await page.waitForSelector(ready, { timeout: 20000 });
      await page.waitForFunction(([t]) => document.documentElement.dataset.theme === t, [theme]);
      assert.deepEqual(await page.evaluate(() => [innerWidth, innerHeight]), [width, height]);
      if (account.ok) {
        // the accounts store read back at start-up reaches the title bar
        await page.waitForFunction(() => /Quarnauta/.test(document.querySelector('[aria-label="Selector de cuenta"]').textContent));
      }
      assert.ok(await page.$(layoutMode === 'classic' ? 'nav[aria-label="Navegación clásica"]' : 'nav[aria-label="Dock de navegación"]'));
      await page.evaluate(() => document.fonts.ready);
      // let the first toasts of commands that are not built yet time out (4.5 s each, from whenever a busy
      // machine showed it)
      await page.waitForSelector('[data-toast]', { state: 'detached', timeout: 30000 });
      const name = `ui-${theme}-${layoutMode}-${width}x${height}`;
      await page.screenshot({ path: path.join(artifactsDir, `${name}-dashboard.png`) });
      if (layoutMode === 'modern') {
        await page.click('[aria-label="Selector de cuenta"]');
        await page.waitForSelector('[role="menu"]');
        await page.screenshot({ path: path.join(artifactsDir, `${name}-account-menu.png`) });
        await page.keyboard.press('Escape');
        await page.waitForSelector('[role="menu"]', { state: 'detached' });
        await page.hover('nav [aria-label="Estudio de Skins"]');
        await page.waitForFunction(
          () => getComputedStyle(document.querySelector('nav [aria-label="Estudio de Skins"] + [role="tooltip"]')).opacity === '1',
        );
        await page.screenshot({ path: path.join(artifactsDir, `${name}-tooltip.png`) });
        await page.mouse.move(width / 2, height / 2);
      }
      await collectViolations();
    }
    assert.deepEqual(violations, []);
    assert.deepEqual(errors, []);
  } finally {
    await app.stop();
  }
});
