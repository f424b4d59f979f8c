// The add-account dialog against a mock bridge: local profiles and their field constraints, the
// Microsoft sign-in with its cancellation, a late answer, and its look beside the Java dialog's.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { artifactsDir } from '../../lib/app.mjs';
import { closeHarness, instance, offlineAccount, openApp, settled, startupResponses } from '../harness.mjs';
import { dialog, dialogClosed, settings, toastText, toastSays } from '../views.mjs';

after(closeHarness);

const openAddAccount = async (page) => {
  await page.click('[aria-label="Selector de cuenta"]');
  await page.click('[role="menu"] >> text=Añadir cuenta');
  assert.equal(await dialog(page).locator('h2').textContent(), 'Añadir cuenta');
};
const store = (accounts, active = accounts.at(-1)?.id ?? null) => ({ activeAccountId: active, accounts });
const local = (username) => ({ id: `acc-${username}`, username, kind: 'offline', createdAt: 3 });

describe('add account', () => {
  test('a local profile: the field holds back bad names, a refusal is shown, a new profile becomes active', async () => {
    const app = await openApp({ responses: { ...startupResponses(), create_offline_account: { err: 'Ya existe una cuenta con el nombre «alex_01».' } } });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await openAddAccount(page);
      await page.click('text=Cuenta Local');
      await page.waitForFunction(() => document.activeElement?.id === 'offline-username');
      const submit = '[role="dialog"] button[type="submit"]';
      for (const name of ['ab', 'a b c', 'con-guion', 'Ñandú_']) {
        await page.fill('#offline-username', name);
        if (await page.isEnabled(submit)) await page.click(submit);
        assert.equal(await page.$eval('#offline-username', (e) => e.validity.valid), false, name);
      }
      await page.fill('#offline-username', 'diecisiete_letras');
      assert.equal(await page.inputValue('#offline-username'), 'diecisiete_letra', 'a 17th character cannot be typed');
      await page.fill('#offline-username', '  ');
      assert.equal(await page.isDisabled(submit), true, 'fewer than 3 characters after trimming');
      assert.equal((await app.calls('create_offline_account')).length, 0);

      await page.fill('#offline-username', 'alex_01');
      await page.press('#offline-username', 'Enter');
      await page.waitForSelector('[data-error-box]');
      assert.equal(await page.textContent('[data-error-box]'), 'Ya existe una cuenta con el nombre «alex_01».');
      // switching the mode drops the error and keeps the name
      await page.click('text=Premium · Microsoft');
      await page.click('text=Cuenta Local');
      assert.equal(await page.locator('[data-error-box]').count(), 0);
      assert.equal(await page.inputValue('#offline-username'), 'alex_01');

      await app.setResponse('create_offline_account', { ok: store([offlineAccount, local('Steve_2')]) });
      await page.fill('#offline-username', 'Steve_2');
      await page.click(submit);
      await dialogClosed(page);
      await toastSays(page, 'Cuenta local «Steve_2» creada.');
      assert.deepEqual((await app.calls('create_offline_account')).at(-1).args, { username: 'Steve_2' });
      await page.waitForFunction(() => /Steve_2/.test(document.querySelector('[aria-label="Selector de cuenta"]').textContent));
    } finally {
      await app.close();
    }
  });

  test('Microsoft: success, a cancelled window (no text), other failures, and closing during the sign-in', async () => {
    const signedIn = store([offlineAccount, { id: 'ms-1', username: 'NotchFan', kind: 'microsoft', createdAt: 4 }]);
    const app = await openApp({
      responses: { ...startupResponses(), login_microsoft_webview: { defer: true }, cancel_microsoft_device_login: { ok: null } },
    });
    const { page } = app;
    const signIn = '[data-account-mode="microsoft"] .sk-btn-primary';
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await openAddAccount(page);
      for (const [failure, shown] of [
        ['Inicio de sesión Microsoft cancelado.', null],
        ['Inicio de sesión cancelado por el usuario.', null],
        ['Esta cuenta de Microsoft no tiene una licencia de Minecraft: Java Edition.', 'Esta cuenta de Microsoft no tiene una licencia de Minecraft: Java Edition.'],
      ]) {
        await page.click(signIn);
        await page.waitForFunction(() => window.__mock.deferred.length === 1);
        assert.equal((await page.textContent(signIn)).trim(), 'Esperando inicio de sesión en Microsoft...');
        assert.equal(await page.isDisabled('text=Cuenta Local'), true);
        await app.settle('login_microsoft_webview', { err: failure });
        await page.waitForSelector(`${signIn}:not([disabled])`);
        assert.equal(await page.$('[data-error-box]') && (await page.textContent('[data-error-box]')), shown, failure);
      }
      assert.equal((await app.calls('cancel_microsoft_device_login')).length, 0);

      // closing during the sign-in cancels it first; a success that still arrives is taken
      await page.click(signIn);
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await page.keyboard.press('Escape');
      await dialogClosed(page);
      assert.equal((await app.calls('cancel_microsoft_device_login')).length, 1);
      await app.settle('login_microsoft_webview', { ok: signedIn });
      await toastSays(page, 'Cuenta Premium Microsoft conectada y cifrada en el llavero del sistema.');
      await page.waitForFunction(() => /NotchFan/.test(document.querySelector('[aria-label="Selector de cuenta"]').textContent));

      // the "Cancelar" under the busy button closes too
      await openAddAccount(page);
      await page.click(signIn);
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await page.click('[data-account-mode="microsoft"] >> text=Cancelar');
      await dialogClosed(page);
      assert.equal((await app.calls('cancel_microsoft_device_login')).length, 2);
      await app.settle('login_microsoft_webview', { err: 'Inicio de sesión Microsoft cancelado.' });
      await settled(page);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('an answer after the dialog closed only hands over the accounts; every opening starts idle', async () => {
    const app = await openApp({
      responses: {
        ...startupResponses(),
        create_offline_account: { defer: true },
        login_microsoft_webview: { defer: true },
        cancel_microsoft_device_login: { ok: null },
      },
    });
    const { page } = app;
    const signIn = '[data-account-mode="microsoft"] .sk-btn-primary';
    const theme = () => page.getAttribute('html', 'data-theme');
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      // a local profile still being created when the dialog closes and the settings open
      await openAddAccount(page);
      await page.click('text=Cuenta Local');
      await page.fill('#offline-username', 'Steve_2');
      await page.press('#offline-username', 'Enter');
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await page.keyboard.press('Escape');
      await dialogClosed(page);
      await page.click('nav [aria-label="Ajustes"]');
      await page.click('[data-section="appearance"]');
      await page.click('[role="radiogroup"][aria-label="Tema"] [role="radio"]:has-text("Claro")');
      assert.equal(await theme(), 'light', 'previewed');
      await app.settle('create_offline_account', { ok: store([offlineAccount, local('Steve_2')]) });
      await toastSays(page, 'Cuenta local «Steve_2» creada.');
      await page.waitForFunction(() => /Steve_2/.test(document.querySelector('[aria-label="Selector de cuenta"]').textContent));
      await settled(page);
      assert.equal(await page.locator('[data-settings-form]').count(), 1, 'the settings dialog stays open');
      assert.equal(await theme(), 'light', 'with its preview');
      await page.click('[data-settings-form] footer button:has-text("Cancelar")');
      await dialogClosed(page);
      assert.equal(await theme(), 'dark');

      // a sign-in still waiting when the dialog closes: the next opening is idle, and the late
      // answer leaves it alone
      await openAddAccount(page);
      await page.click(signIn);
      await page.waitForFunction(() => window.__mock.deferred.length === 1);
      await page.keyboard.press('Escape');
      await dialogClosed(page);
      await openAddAccount(page);
      assert.equal(await page.isEnabled(signIn), true, 'not busy');
      assert.equal((await page.textContent(signIn)).trim(), 'Iniciar sesión con Microsoft');
      assert.equal(await page.isEnabled('text=Cuenta Local'), true);
      await app.settle('login_microsoft_webview', { err: 'Sin conexión con Microsoft.' });
      await settled(page);
      assert.equal(await page.locator('[role="dialog"]').count(), 1, 'still open');
      assert.equal(await page.locator('[data-error-box]').count(), 0, 'the answer of the closed opening shows nothing here');
      // each closing while busy asked the back end to end a sign-in; the reopened dialog did not
      assert.equal((await app.calls('cancel_microsoft_device_login')).length, 2);
    } finally {
      await app.close();
    }
  });

  test('playing without any account opens the dialog', async () => {
    const app = await openApp({ responses: startupResponses({ instances: [instance()], accounts: [] }) });
    try {
      await app.page.click('[data-capsule="installed"] button');
      await toastSays(app.page, 'Crea o selecciona una cuenta antes de jugar.');
      assert.equal(await dialog(app.page).locator('h2').textContent(), 'Añadir cuenta');
      assert.equal((await app.calls('launch_minecraft_instance')).length, 0);
    } finally {
      await app.close();
    }
  });
});

describe('screenshots', () => {
  test('the add-account and Java dialogs at 1360×860 in the dark and light themes', async () => {
    for (const theme of ['dark', 'light']) {
      const app = await openApp({
        responses: {
          ...startupResponses({ instances: [instance({ name: 'Aventura' })], java: { hasAnyJava: true, installations: [{ path: '/usr/lib/jvm/java-17-openjdk-amd64/bin/java', majorVersion: 17, managed: false, label: 'Java 17 (Sistema)' }] } }),
          launch_minecraft_instance: { err: '[JAVA_REQUIRED:21] Minecraft 1.21.4 necesita Java 21 o superior.' },
          install_managed_java: { defer: true },
        },
        storage: { 'quarn.settings.v2': settings({ theme }) },
      });
      const { page } = app;
      const shot = async (name) => {
        await page.evaluate(() => document.fonts.ready);
        await settled(page);
        await page.screenshot({ path: path.join(artifactsDir, `dialog-mock-${theme}-${name}.png`) });
      };
      try {
        await openAddAccount(page);
        await shot('add-account-microsoft');
        await page.click('text=Cuenta Local');
        await page.fill('#offline-username', 'Steve_01');
        await shot('add-account-local');
        await page.keyboard.press('Escape');
        await dialogClosed(page);
        await page.click('[data-capsule="installed"] button');
        await page.waitForSelector('[data-java-state="offer"]');
        await page.click('[aria-label="Cerrar aviso"]').catch(() => {});
        await shot('java-required');
        await page.click('text=Instalar Java 21 automáticamente (Recomendado)');
        await app.emit('java-install-progress', { majorVersion: 21, status: 'installing', phase: 'Descargando Java 21 (18.4 / 46.0 MB)', percent: 39, javaPath: null, error: null });
        await page.waitForSelector('[data-java-progress]');
        await shot('java-installing');
        assert.deepEqual(app.errors, []);
      } finally {
        await app.close();
      }
    }
  });
});
