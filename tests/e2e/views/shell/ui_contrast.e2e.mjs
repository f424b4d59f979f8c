// Every text and icon of the shell reaches its contrast (4.5:1, 3:1 for large text and
// icons) in every theme and with every accent, across the states that colour text
// differently: console levels, crash card, toasts, menus, capsule states, dialogs.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeHarness, instance, msAccount, offlineAccount, openApp, startupResponses } from '../harness.mjs';
import { findLowContrast } from '../contrast.mjs';
import { themesToCheck } from '../themes.mjs';

after(closeHarness);

const THEMES = themesToCheck();
const ACCENTS = ['#0EA5E9', '#EF4444', '#B45309', '#F59E0B', '#22C55E', '#10B981', '#14B8A6', '#3B82F6', '#A855F7', '#EC4899'];
const settings = (fields) => ({ language: 'es', compact: false, motion: false, javaPath: '', memoryGb: 4, ...fields });

const installing = (id) => ({ instanceId: id, status: 'installing', phase: 'Librerías', percent: 37, currentFile: '', error: null });

async function lowContrast(page, state) {
  return (await page.evaluate(findLowContrast)).map((l) => ({ state, ...l }));
}

// Each state is reached from a freshly opened app and answers the low-contrast records.
const STATES = {
  async 'dashboard, account menu and a dock tooltip'(app) {
    const { page } = app;
    await page.hover('nav [aria-label="Capturas"]');
    await page.click('[aria-label="Selector de cuenta"]');
    await page.waitForSelector('[role="menu"]');
    return lowContrast(page, 'menu');
  },
  async 'console with every level, a crash and an error toast'(app, list) {
    const { page } = app;
    await page.click('[aria-label="Abrir consola de Minecraft"]');
    await page.waitForSelector('[data-console-log]');
    for (const level of ['INFO', 'WARN', 'ERROR', 'DEBUG']) {
      await app.emit('game-log', { instanceId: list[0].id, level, line: `[Render thread/${level}]: línea de prueba` });
    }
    await app.emit('game-crash', {
      instanceId: list[0].id,
      kind: 'MISSING_MOD_DEPENDENCY',
      title: 'Falta una dependencia de un mod',
      solution: 'Instala el mod que falta o quita el que lo necesita.',
      missingMod: 'fabric-api',
    });
    await page.waitForSelector('[data-crash-card]');
    await page.waitForSelector('[data-toast="error"]');
    return lowContrast(page, 'console');
  },
  async 'capsule installing, classic layout and an info toast'(app, list) {
    const { page } = app;
    await app.emit('install-progress', installing(list[0].id));
    await page.waitForSelector('[data-capsule="installing"]');
    // a notice showing now is closed; none shows here, and a click that waited for one took its
    // whole 120 s before its failure was ignored
    await page.evaluate(() => document.querySelector('[aria-label="Cerrar aviso"]')?.click());
    await app.emit('instances-changed', null);
    return lowContrast(page, 'installing');
  },
  async 'capsule running with the console button green, and a dialog'(app, list) {
    const { page } = app;
    await app.setResponse('launch_minecraft_instance', { ok: null });
    await page.click('[data-capsule="installed"] button');
    await page.waitForSelector('[data-capsule="running"]');
    await page.waitForSelector('[data-toast="info"]');
    const running = await lowContrast(page, 'running');
    await page.click('nav >> [aria-label="Ajustes"]');
    await page.waitForSelector('[role="dialog"]');
    return [...running, ...(await lowContrast(page, 'dialog'))];
  },
  async 'capsule to install, empty console'(app) {
    const { page } = app;
    await page.waitForSelector('[data-capsule="not-installed"]');
    await page.click('[aria-label="Abrir consola de Minecraft"]');
    await page.waitForSelector('[data-console-log]');
    return lowContrast(page, 'not-installed');
  },
};

function fixtures(stateName) {
  const list = [
    instance({ name: 'Supervivencia', installed: !stateName.includes('to install'), lastPlayed: 1_750_000_000_000 }),
    instance({ name: 'Técnico', icon: 'block:crafting_table' }),
    instance({ name: 'Creativo', icon: 'block:diamond' }),
  ];
  const running = stateName.includes('console with') ? [list[1].id] : [];
  return { list, responses: startupResponses({ instances: list, accounts: [offlineAccount, msAccount], active: msAccount.id, running }) };
}

describe('contrast in every theme', () => {
  for (const theme of THEMES) {
    for (const [name, reach] of Object.entries(STATES)) {
      test(`${theme}: ${name}`, async () => {
        const { list, responses } = fixtures(name);
        const layoutMode = name.includes('classic') ? 'classic' : 'modern';
        const app = await openApp({ responses, storage: { 'quarn.settings.v2': settings({ theme, layoutMode }) } });
        try {
          await app.page.waitForSelector('[data-capsule]');
          await app.page.evaluate(() => document.fonts.ready);
          const low = await reach(app, list);
          assert.deepEqual(low, []);
        } finally {
          await app.close();
        }
      });
    }
  }
});

// The OLED theme shares the dark theme's label colours: dark and light cover every label.
describe('labels on every accent', () => {
  for (const theme of ['dark', 'light'].filter((t) => THEMES.includes(t))) {
    test(`${theme}: the ten accents`, async () => {
      const low = [];
      for (const accent of ACCENTS) {
        const { responses } = fixtures('');
        const app = await openApp({ responses, storage: { 'quarn.settings.v2': settings({ theme, accent }) } });
        try {
          await app.page.waitForSelector('[data-capsule="installed"]');
          await app.page.click('[aria-label="Selector de cuenta"]');
          await app.page.waitForSelector('[role="menu"]');
          low.push(...(await lowContrast(app.page, accent)));
        } finally {
          await app.close();
        }
      }
      assert.deepEqual(low, []);
    });
  }
});
