// Console drawer, theme and motion, and the modal frame's closing rules, against a mock bridge.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, openApp, settled, startedUp, startupResponses } from '../harness.mjs';
import { toastSays } from '../views.mjs';

after(closeHarness);

const settings = (fields) => ({ language: 'es', compact: false, motion: true, javaPath: '', memoryGb: 4, ...fields });
const style = (page, selector, prop) => page.$eval(selector, (e, p) => getComputedStyle(e)[p], prop);
const rootVar = (page, name) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);

describe('console drawer', () => {
  test('colours lines by level, copies them all, clears, and shows running games with a stop button', async () => {
    const a = instance({ name: 'Técnico' });
    const app = await openApp({
      responses: { ...startupResponses({ instances: [a], running: [a.id, 'f0e1d2c3-0000-4000-8000-000000000000'] }), stop_minecraft_instance: { ok: true } },
    });
    const { page } = app;
    try {
      await startedUp(page);
      await page.click('[aria-label="Abrir consola de Minecraft"]');
      await page.waitForSelector('[aria-label="Consola de Minecraft"]');
      assert.equal(await page.isDisabled('[aria-label="Copiar logs"]'), true);
      assert.equal(await page.isDisabled('[aria-label="Limpiar consola"]'), true);
      assert.match(await page.textContent('[data-console-log]'), /Inicia una instancia para ver la salida de Java en tiempo real\./);
      assert.deepEqual(await page.$$eval('[data-running-name]', (els) => els.map((e) => e.textContent)), ['Técnico', 'f0e1d2c3']);

      const lines = [
        { instanceId: a.id, level: 'INFO', line: '[main/INFO]: Setting user: Alex' },
        { instanceId: 'other', level: 'WARN', line: '[Render/WARN]: texture missing' },
        { instanceId: a.id, level: 'ERROR', line: 'java.lang.IllegalStateException: ' + 'x'.repeat(300) },
        { instanceId: 'other', level: 'DEBUG', line: 'otro juego' },
      ];
      for (const l of lines) await app.emit('game-log', l);
      await page.waitForFunction(() => document.querySelectorAll('[data-console-log] [data-level]').length === 4);
      const colours = await page.$$eval('[data-console-log] [data-level]', (els) => els.map((e) => getComputedStyle(e).color));
      assert.deepEqual(colours, ['rgb(203, 213, 225)', 'rgb(252, 211, 77)', 'rgb(251, 113, 133)', 'rgb(203, 213, 225)']);
      assert.equal(await style(page, '[data-console-log] [data-level]', 'fontSize'), '11px');
      assert.equal(await style(page, '[data-console-log] [data-level]', 'lineHeight'), '20px');
      // a long word wraps inside the panel instead of widening it
      const [w, sw] = await page.$eval('[data-console-log]', (e) => [e.clientWidth, e.scrollWidth]);
      assert.equal(sw, w);

      await page.click('[aria-label="Copiar logs"]');
      await toastSays(page, 'Logs copiados al portapapeles (tokens redactados).');
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      assert.equal(copied, lines.map((l) => `[${l.level}] ${l.line}`).join('\n'));

      await page.click('[data-running-strip] button');
      assert.deepEqual((await app.calls('stop_minecraft_instance'))[0].args, { instanceId: a.id });

      await page.click('[aria-label="Limpiar consola"]');
      await page.waitForFunction(() => document.querySelectorAll('[data-console-log] [data-level]').length === 0);
      assert.ok(await page.$('[data-running-strip]'), 'running games are not touched by clearing');
    } finally {
      await app.close();
    }
  });

  test('wraps a line of short words between words and breaks only a word longer than the line', async () => {
    const app = await openApp({ responses: startupResponses() });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await page.click('[aria-label="Abrir consola de Minecraft"]');
      await page.waitForSelector('[data-console-log]');
      const words = Array.from({ length: 40 }, (_, i) => `palabra${i}`).join(' ');
      await app.emit('game-log', { instanceId: 'x', level: 'INFO', line: words });
      await app.emit('game-log', { instanceId: 'x', level: 'WARN', line: `token=${'a1b2c3'.repeat(40)} fin` });
      await page.waitForFunction(() => document.querySelectorAll('[data-console-log] [data-level]').length === 2);
      // The text of each visual line, read from the rectangles of single characters.
      const visualLines = (index) =>
        page.$eval(`[data-console-log] [data-level]:nth-child(${index})`, (el) => {
          const text = el.firstChild;
          const range = document.createRange();
          const rows = new Map();
          for (let i = 0; i < text.length; i++) {
            range.setStart(text, i);
            range.setEnd(text, i + 1);
            const top = Math.round(range.getBoundingClientRect().top);
            rows.set(top, (rows.get(top) ?? '') + text.data[i]);
          }
          return [...rows.values()];
        });
      const short = await visualLines(1);
      assert.ok(short.length > 1, 'the line of short words wraps');
      for (const row of short) assert.match(row.trim(), /^(palabra\d+ ?)+$/, `"${row}" is made of whole words`);
      const long = await visualLines(2);
      assert.ok(long.length > 2, 'the long word is broken to fit');
      const [w, sw] = await page.$eval('[data-console-log]', (e) => [e.clientWidth, e.scrollWidth]);
      assert.equal(sw, w, 'nothing overflows the log area');
    } finally {
      await app.close();
    }
  });

  test('closes by its button, by Escape from inside the log, and by a press on the backdrop only', async () => {
    const app = await openApp({ responses: startupResponses() });
    const { page } = app;
    // open once it has slid into place: the presses below aim at points of the window
    const open = async () => {
      await page.click('[aria-label="Abrir consola de Minecraft"]');
      await page.waitForSelector('[aria-label="Consola de Minecraft"]');
      await settled(page);
    };
    const closed = () => page.waitForSelector('[aria-label="Consola de Minecraft"]', { state: 'detached' });
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await open();
      await page.click('[aria-label="Cerrar consola"]');
      await closed();

      await open();
      await app.emit('game-log', { instanceId: 'x', level: 'INFO', line: 'hola' });
      await page.click('[data-console-log] [data-level]');
      await page.keyboard.press('Escape');
      await closed();

      await open();
      await page.mouse.click(800, 400); // on the panel's log area
      await settled(page);
      assert.ok(await page.$('[aria-label="Consola de Minecraft"]'));
      await page.mouse.click(300, 400); // on the dimmed backdrop
      await closed();
      // the backdrop starts under the 48 px title bar
      await open();
      assert.equal((await page.locator('[data-drawer-backdrop]').boundingBox()).y, 48);
    } finally {
      await app.close();
    }
  });
});

describe('theme', () => {
  // theme, page, title bar, heading, colour scheme, label on the default accent
  const cases = [
    ['dark', 'rgb(11, 13, 17)', 'rgba(19, 22, 29, 0.85)', 'rgb(255, 255, 255)', 'dark', 'rgb(11, 13, 17)'],
    ['oled', 'rgb(0, 0, 0)', 'rgba(8, 9, 12, 0.85)', 'rgb(255, 255, 255)', 'dark', 'rgb(11, 13, 17)'],
    ['light', 'rgb(238, 242, 247)', 'rgba(255, 255, 255, 0.85)', 'rgb(15, 23, 42)', 'light', 'rgb(15, 23, 42)'],
  ];
  for (const [theme, bg, header, title, scheme, onAccent] of cases) {
    test(`${theme}: page, title bar and heading colours`, async () => {
      const app = await openApp({ responses: startupResponses(), storage: { 'quarn.settings.v2': settings({ theme }) } });
      const { page } = app;
      try {
        await page.waitForSelector('#app-version[data-ready="true"]');
        assert.equal(await page.getAttribute('html', 'data-theme'), theme);
        assert.equal(await style(page, 'body', 'backgroundColor'), bg);
        assert.equal(await style(page, 'header', 'backgroundColor'), header);
        assert.equal(await style(page, '[data-view] h1', 'color'), title);
        assert.equal(await style(page, 'html', 'colorScheme'), scheme);
        // the default accent is too light for white: its labels take the theme's dark text
        await page.click('[aria-label="Selector de cuenta"]');
        assert.equal(await style(page, '[role="menu"] .sk-btn-primary', 'color'), onAccent);
      } finally {
        await app.close();
      }
    });
  }

  test('in light a raised card turns white, its title dark, and the active entry keeps its label on the accent', async () => {
    const app = await openApp({
      responses: startupResponses({ instances: [instance()] }),
      storage: { 'quarn.settings.v2': settings({ theme: 'light', layoutMode: 'classic' }) },
    });
    try {
      await app.page.waitForSelector('[data-recent]');
      // colours are read once their transitions from the first frame have ended
      await settled(app.page);
      assert.equal(await style(app.page, '[data-recent] > span', 'backgroundColor'), 'rgb(255, 255, 255)');
      assert.equal(await style(app.page, '[data-recent] .text-fg', 'color'), 'rgb(15, 23, 42)');
      assert.equal(await style(app.page, 'nav [aria-current="page"]', 'color'), 'rgb(15, 23, 42)');
      assert.equal(await rootVar(app.page, '--quarn-on-accent'), '#0f172a');
    } finally {
      await app.close();
    }
  });

  test('"system" follows the operating system without a reload', async () => {
    const app = await openApp({ responses: startupResponses(), storage: { 'quarn.settings.v2': settings({ theme: 'system' }) }, colorScheme: 'dark' });
    try {
      await app.page.waitForSelector('#app-version[data-ready="true"]');
      assert.equal(await app.page.getAttribute('html', 'data-theme'), 'dark');
      await app.page.emulateMedia({ colorScheme: 'light' });
      await app.page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
      assert.equal(await style(app.page, 'body', 'backgroundColor'), 'rgb(238, 242, 247)');
      // darker than the plain derivation (#0b87bf), which reads at under 4.5:1 on light surfaces
      assert.equal(await rootVar(app.page, '--quarn-accent-text'), '#096995');
    } finally {
      await app.close();
    }
  });

  test('the accent and its derived colours reach the page', async () => {
    const app = await openApp({ responses: startupResponses(), storage: { 'quarn.settings.v2': settings({ accent: '#ef4444' }) } });
    const { page } = app;
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      assert.equal(await rootVar(page, '--quarn-accent'), '#EF4444');
      assert.equal(await rootVar(page, '--quarn-accent-rgb'), '239, 68, 68');
      assert.equal(await rootVar(page, '--quarn-accent-end'), '#F97316');
      assert.equal(await rootVar(page, '--quarn-accent-text'), '#f69393');
      assert.equal(await rootVar(page, '--quarn-on-accent'), '#0b0d11');
      assert.equal(await style(page, '[data-accent-pill]', 'backgroundColor'), 'rgb(239, 68, 68)');
    } finally {
      await app.close();
    }
  });

  test('compact spacing shrinks the view padding and the card corners', async () => {
    for (const [compact, padding, radius] of [[false, '24px 24px 24px 24px', '16px'], [true, '14.4px 18.4px 14.4px 18.4px', '13.6px']]) {
      const app = await openApp({ responses: startupResponses(), storage: { 'quarn.settings.v2': settings({ compact }) } });
      try {
        await app.page.waitForSelector('.sk-workspace');
        assert.equal(await app.page.getAttribute('html', 'data-compact'), String(compact));
        const p = await app.page.$eval('.sk-workspace', (e) => {
          const s = getComputedStyle(e);
          return `${s.paddingTop} ${s.paddingRight} ${s.paddingBottom} ${s.paddingLeft}`;
        });
        assert.equal(p, padding);
        assert.equal(await style(app.page, '.sk-card', 'borderTopLeftRadius'), radius);
      } finally {
        await app.close();
      }
    }
  });
});

describe('motion', () => {
  // Switches to the tab `label` and reads, on every frame for 1.5 s (and at least four), how far the pill sits from it once it is
  // in that tab. A jump shows only the whole distance (the frame before the move is applied) and 0; a glide
  // shows a distance in between on some frame. The answer is whether one did, with the offsets seen.
  const pillGlidesTo = (page, label) =>
    page.evaluate(
      (name) =>
        new Promise((resolve) => {
          const tab = document.querySelector(`nav [aria-label="${name}"]`);
          const from = document.querySelector('[data-accent-pill]').getBoundingClientRect().top;
          const whole = Math.abs(from - tab.getBoundingClientRect().top);
          tab.click();
          const started = performance.now();
          const offsets = [];
          const sample = () => {
            const pill = document.querySelector('[data-accent-pill]');
            if (tab.contains(pill)) offsets.push(Math.abs(pill.getBoundingClientRect().top - tab.getBoundingClientRect().top));
            if (performance.now() - started < 1500 || offsets.length < 4) return requestAnimationFrame(sample);
            const between = offsets.some((offset) => offset > 1 && offset < whole - 1);
            resolve({ between, offsets: offsets.map(Math.round), settled: offsets.at(-1) ?? -1 });
          };
          requestAnimationFrame(sample);
        }),
      label,
    );

  test('the pill glides with motion on and jumps with motion off or when the system asks', async () => {
    const runs = [
      [{}, 'no-preference', 'false', true],
      [{ motion: false }, 'no-preference', 'true', false],
      [{}, 'reduce', 'true', false],
    ];
    for (const [fields, reducedMotion, flag, glides] of runs) {
      const app = await openApp({ responses: startupResponses(), storage: { 'quarn.settings.v2': settings(fields) }, reducedMotion });
      try {
        await app.page.waitForSelector('[data-accent-pill]');
        assert.equal(await app.page.getAttribute('[data-reduced-motion]', 'data-reduced-motion'), flag);
        if (glides) {
          // a busy machine may show too few frames to catch one glide; one of a few switches will do
          const seen = [];
          let glided = false;
          for (const label of ['Servidores', 'Centro de quarn', 'Servidores', 'Centro de quarn', 'Servidores']) {
            const switched = await pillGlidesTo(app.page, label);
            seen.push(switched.offsets);
            glided = switched.between;
            if (glided) break;
          }
          assert.ok(glided, `pill travelled from the old tab (${JSON.stringify(seen)})`);
        } else {
          const switched = await pillGlidesTo(app.page, 'Servidores');
          assert.equal(switched.between, false, `pill in place at once (${switched.offsets})`);
          assert.ok(switched.settled < 0.5, `the pill came to rest (${switched.offsets})`);
        }
        if (!glides) {
          // the new view replaces the old one without a fade (once its chunk has come, on a busy machine)
          await app.page.waitForSelector('[data-view="servers"]');
          assert.equal(await style(app.page, '[data-view="servers"]', 'opacity'), '1');
        }
      } finally {
        await app.close();
      }
    }
  });
});

describe('modal frame', () => {
  test('closes by its button, Escape and a press that starts on the backdrop; never from inside the panel', async () => {
    const app = await openApp({ responses: startupResponses() });
    const { page } = app;
    const openSettings = async () => {
      await page.click('nav [aria-label="Ajustes"]');
      await page.waitForSelector('[role="dialog"]');
    };
    const closed = () => page.waitForSelector('[role="dialog"]', { state: 'detached' });
    try {
      await page.waitForSelector('#app-version[data-ready="true"]');
      await openSettings();
      assert.equal(await page.getAttribute('[role="dialog"]', 'aria-modal'), 'true');
      await page.click('[role="dialog"] [aria-label^="Cerrar"]');
      await closed();

      await openSettings();
      await page.keyboard.press('Escape');
      await closed();

      await openSettings();
      const panel = await page.locator('.quarn-modal-panel').boundingBox();
      // press inside the panel, release on the backdrop: stays open
      await page.mouse.move(panel.x + 20, panel.y + 20);
      await page.mouse.down();
      await page.mouse.move(20, 300);
      await page.mouse.up();
      await settled(page);
      assert.ok(await page.$('[role="dialog"]'));
      // press on the backdrop (below the title bar, which stays usable above it): closes
      await page.mouse.click(20, 300);
      await closed();
    } finally {
      await app.close();
    }
  });

  test('two open dialogs both receive Escape', async () => {
    const app = await openApp({ responses: startupResponses({ java: { hasAnyJava: false, installations: [] } }) });
    const { page } = app;
    try {
      await page.waitForSelector('[role="dialog"]');
      // the navigation is under the Java dialog's backdrop: open the settings from the keyboard
      await page.evaluate(() => document.querySelector('nav [aria-label="Ajustes"]').click());
      await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length === 2);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length === 0);
    } finally {
      await app.close();
    }
  });
});

describe('screenshots', () => {
  test('the console with a crash in every theme, at the initial and the minimum window size', async () => {
    const { artifactsDir } = await import('../../lib/app.mjs');
    const path = await import('node:path');
    const a = instance({ name: 'Supervivencia' });
    for (const theme of ['dark', 'oled', 'light']) {
      for (const [width, height] of [[1360, 860], [1000, 660]]) {
        const app = await openApp({
          responses: startupResponses({ instances: [a], running: [a.id] }),
          storage: { 'quarn.settings.v2': settings({ theme, motion: false }) },
        });
        const { page } = app;
        try {
          await page.setViewportSize({ width, height });
          await page.waitForSelector('[data-capsule="running"]');
          const levels = ['INFO', 'INFO', 'WARN', 'INFO', 'ERROR', 'ERROR'];
          const texts = [
            '[12:00:01] [main/INFO]: Loading Minecraft 1.21.4 with Fabric Loader 0.16.9',
            '[12:00:02] [main/INFO]: Loading 42 mods: fabric-api 0.110.5, sodium 0.6.5, iris 1.8.1, lithium 0.14.3',
            '[12:00:03] [main/WARN]: Mod sodium uses the outdated mixin compatibility level JAVA_17; consider updating it',
            '[12:00:04] [Render thread/INFO]: Backend library: LWJGL version 3.3.3-snapshot',
            '[12:00:05] [main/ERROR]: Incompatible mods found! net.fabricmc.loader.impl.FormattedException: Mod create requires fabric-api',
            '\tat net.fabricmc.loader.impl.FabricLoaderImpl.load(FabricLoaderImpl.java:190)',
          ];
          for (let i = 0; i < texts.length; i++) await app.emit('game-log', { instanceId: a.id, level: levels[i], line: texts[i] });
          await app.emit('game-crash', {
            instanceId: a.id,
            errorType: 'MISSING_MOD_DEPENDENCY',
            title: 'Falta una dependencia de mod',
            solution: 'Uno de los mods instalados necesita una librería adicional. Instálala desde el centro de contenido.',
            missingMod: 'fabric-api',
          });
          await page.waitForSelector('[data-crash-card]');
          await page.waitForSelector('[data-toast="error"]');
          await page.evaluate(() => document.fonts.ready);
          await settled(page);
          await page.screenshot({ path: path.join(artifactsDir, `ui-${theme}-console-crash-${width}x${height}.png`) });
        } finally {
          await page.setViewportSize({ width: 1360, height: 860 });
          await app.close();
        }
      }
    }
  });
});
