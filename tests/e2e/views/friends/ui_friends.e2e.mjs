// The friends drawer against a mock bridge: the stored list, its form and the empty text.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, openApp, settled, startupResponses } from '../harness.mjs';
import { dismissToast, settings, toastSays } from '../views.mjs';

after(closeHarness);

const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

describe('friends', () => {
  async function drawer(friends) {
    const app = await openApp({ responses: startupResponses(), storage: { 'quarn.settings.v2': settings(), ...(friends ? { 'quarn.friends.v2': friends } : {}) } });
    await app.page.click('nav [aria-label="Amigos"]');
    await app.page.waitForSelector('aside[aria-label="Amigos"]');
    return app;
  }
  const names = (page) => page.$$eval('[data-friend]', (f) => f.map((x) => x.getAttribute('data-friend')));
  const field = 'aside input[placeholder="Nombre de jugador..."]';

  test('adds names (not twice, whatever the case), keeps them stored, removes them to the empty text', async () => {
    const app = await drawer();
    const { page } = app;
    try {
      assert.equal(await page.textContent('[data-empty]'), 'Aún no tienes amigos. Usa el botón Añadir amigo para guardar un contacto.');
      await page.click('[aria-label="Añadir amigo"]');
      await page.waitForFunction((s) => document.activeElement === document.querySelector(s), field);
      await page.keyboard.type('Notch');
      await page.keyboard.press('Enter');
      await page.waitForSelector(field, { state: 'detached' });
      await page.click('[aria-label="Añadir amigo"]');
      await page.fill(field, 'jeb_');
      await page.click('[aria-label="Guardar amigo"]');
      await page.waitForSelector('[data-friend="jeb_"]');

      // the same name in other letters: nothing, and the form stays with its text
      await page.click('[aria-label="Añadir amigo"]');
      await page.fill(field, 'NOTCH');
      await page.click('[aria-label="Guardar amigo"]');
      await settled(page);
      assert.equal(await page.inputValue(field), 'NOTCH');
      assert.deepEqual(await names(page), ['Notch', 'jeb_']);

      // too short, a hyphen or a space never submit; a 17th character cannot be typed
      for (const bad of ['ab', 'mi-amigo', 'mi amigo']) {
        await page.fill(field, bad);
        await page.click('[aria-label="Guardar amigo"]');
        assert.equal(await page.$eval(field, (i) => i.checkValidity()), false, bad);
      }
      await page.fill(field, '');
      await page.type(field, 'abcdefghijklmnopq');
      assert.equal(await page.inputValue(field), 'abcdefghijklmnop');
      assert.deepEqual(await names(page), ['Notch', 'jeb_']);

      const list = JSON.parse(await stored(page, 'quarn.friends.v2'));
      assert.deepEqual(list.map((f) => Object.keys(f)), [['id', 'username', 'addedAt'], ['id', 'username', 'addedAt']]);
      assert.equal(typeof list[0].addedAt, 'number');

      for (const n of ['Notch', 'jeb_']) {
        await page.hover(`[data-friend="${n}"]`);
        await page.click(`[aria-label="Eliminar ${n}"]`);
      }
      await page.waitForSelector('aside [data-empty]');
      assert.equal(await stored(page, 'quarn.friends.v2'), '[]');
    } finally {
      await app.close();
    }
  });

  test('Escape in the form closes the drawer and its text is gone; the settings button opens the settings', async () => {
    const app = await drawer([{ id: 'f1', username: 'Dinnerbone' }]);
    const { page } = app;
    try {
      assert.deepEqual(await names(page), ['Dinnerbone']);
      await page.click('[aria-label="Añadir amigo"]');
      await page.fill(field, 'Grumm');
      await page.keyboard.press('Escape');
      await page.waitForSelector('aside[aria-label="Amigos"]', { state: 'detached' });
      await page.click('nav [aria-label="Amigos"]');
      await page.waitForSelector('aside[aria-label="Amigos"]');
      assert.equal(await page.locator(field).count(), 0);
      await page.click('[aria-label="Ajustes de amigos"]');
      await page.waitForSelector('aside[aria-label="Amigos"]', { state: 'detached' });
      await page.waitForSelector('[role="dialog"] h2:has-text("Ajustes")');
    } finally {
      await app.close();
    }
  });

  test('a stored element without its name empties the whole list on load', async () => {
    const app = await drawer([{ id: 'f1', username: 'Dinnerbone' }, { id: 'f2' }]);
    try {
      await app.page.waitForSelector('aside [data-empty]');
    } finally {
      await app.close();
    }
  });
});
