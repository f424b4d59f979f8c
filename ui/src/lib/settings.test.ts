import { describe, expect, it } from 'vitest';
import { contrast } from './contrast';
import {
  ACCENT_PALETTE,
  DEFAULT_SETTINGS,
  PERSISTED,
  accentEnd,
  accentText,
  darken,
  layoutModeOf,
  lighten,
  loadPersisted,
  parseColour,
  resolveTheme,
  themeValues,
  writePersisted,
} from './settings';

function memoryStore(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (k: string) => (map.has(k) ? map.get(k)! : null),
    setItem: (k: string, v: string) => void map.set(k, v),
  };
}

const valid = { language: 'es', compact: false, motion: true, javaPath: '', memoryGb: 4 };

describe('settings record on load', () => {
  it.each<[string, unknown, boolean]>([
    ['the minimal valid record', valid, true],
    ['memory of exactly 2', { ...valid, memoryGb: 2 }, true],
    ['memory of exactly 64', { ...valid, memoryGb: 64 }, true],
    ['memory of 1', { ...valid, memoryGb: 1 }, false],
    ['memory of 65', { ...valid, memoryGb: 65 }, false],
    ['memory as text', { ...valid, memoryGb: '4' }, false],
    ['language "en"', { ...valid, language: 'en' }, true],
    ['language "fr"', { ...valid, language: 'fr' }, false],
    ['compact as text', { ...valid, compact: 'true' }, false],
    ['motion missing', { ...valid, motion: undefined }, false],
    ['java path null', { ...valid, javaPath: null }, false],
    ['an array', [valid], false],
    ['a number', 4, false],
  ])('%s', (_name, stored, accepted) => {
    const store = memoryStore({ 'quarn.settings.v2': JSON.stringify(stored) });
    const loaded = loadPersisted(PERSISTED.settings, store);
    if (accepted) expect(loaded).toMatchObject(stored as object);
    else expect(loaded).toStrictEqual(DEFAULT_SETTINGS);
  });

  it('fills unchecked fields from the defaults and keeps unknown fields and odd themes', () => {
    const store = memoryStore({
      'quarn.settings.v2': JSON.stringify({ ...valid, theme: 'sepia', accent: '#ef4444', future: [1] }),
    });
    const loaded = loadPersisted(PERSISTED.settings, store);
    expect(loaded.notificationsEnabled).toBe(true);
    expect(loaded.layoutMode).toBe('modern');
    expect(loaded.theme).toBe('sepia');
    expect(loaded.accent).toBe('#ef4444');
    expect(loaded.future).toEqual([1]);
    expect(resolveTheme(loaded.theme, true)).toBe('sepia');
  });

  it.each([
    ['classic', 'classic'],
    ['modern', 'modern'],
    ['sidebar', 'modern'],
    [undefined, 'modern'],
  ])('keeps the stored layout %j as it is and shows the %s layout for it', (layoutMode, shown) => {
    const store = memoryStore({ 'quarn.settings.v2': JSON.stringify({ ...valid, layoutMode }) });
    const loaded = loadPersisted(PERSISTED.settings, store);
    expect(loaded.layoutMode).toBe(layoutMode ?? 'modern');
    expect(layoutModeOf(loaded.layoutMode)).toBe(shown);
  });

  it.each([
    ['missing', undefined],
    ['empty', ''],
    ['not JSON', '{oops'],
  ])('gives the defaults when the stored text is %s, and writes nothing', (_n, text) => {
    const store = memoryStore(text === undefined ? {} : { 'quarn.settings.v2': text });
    expect(loadPersisted(PERSISTED.settings, store)).toStrictEqual(DEFAULT_SETTINGS);
    expect(store.map.get('quarn.settings.v2')).toBe(text);
  });

  it('survives a store that throws on read and on write', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
    };
    expect(loadPersisted(PERSISTED.playTime, broken)).toBe(0);
    expect(() => writePersisted('quarn.playtime.v2', 5, broken)).not.toThrow();
  });
});

describe('other stored values', () => {
  it.each<[string, keyof typeof PERSISTED, unknown, unknown]>([
    ['servers list', 'servers', [{ id: '1', name: 'A', address: 'a.net' }], [{ id: '1', name: 'A', address: 'a.net' }]],
    ['server without address', 'servers', [{ id: '1', name: 'A', address: 'a.net' }, { id: '2', name: 'B' }], []],
    ['servers not a list', 'servers', { id: '1' }, []],
    ['friends without addedAt', 'friends', [{ id: '1', username: 'Notch' }], [{ id: '1', username: 'Notch' }]],
    ['friend with numeric name', 'friends', [{ id: '1', username: 7 }], []],
    ['play time', 'playTime', 3600.5, 3600.5],
    ['negative play time', 'playTime', -1, 0],
    ['play time as text', 'playTime', '60', 0],
  ])('%s', (_name, key, stored, expected) => {
    const spec = PERSISTED[key];
    const store = memoryStore({ [spec.key]: JSON.stringify(stored) });
    expect(loadPersisted(spec as never, store)).toStrictEqual(expected);
  });

  it('writes the whole value as JSON under its key', () => {
    const store = memoryStore();
    writePersisted('quarn.servers.v2', [{ id: 'x', name: 'n', address: 'a' }], store);
    expect(store.map.get('quarn.servers.v2')).toBe('[{"id":"x","name":"n","address":"a"}]');
  });
});

describe('colour derivations', () => {
  it.each([
    ['#0EA5E9', [14, 165, 233]],
    ['  ef4444 ', [239, 68, 68]],
    ['#ABCDEF', [171, 205, 239]],
    ['#abc', [14, 165, 233]],
    ['##0EA5E9', [14, 165, 233]],
    ['red', [14, 165, 233]],
    ['', [14, 165, 233]],
  ])('parses %j', (text, rgb) => {
    expect(parseColour(text)).toEqual(rgb);
  });

  it.each([
    ['#0EA5E9', '#6366F1'],
    ['#ef4444', '#F97316'],
    ['#b45309', '#EA580C'],
    ['#EC4899', '#F43F5E'],
    // not in the table: darkened by 0.24
    ['#123456', darken('#123456', 0.24)],
    ['#FFFFFF', '#c2c2c2'],
  ])('end colour of %s is %s', (accent, end) => {
    expect(accentEnd(accent)).toBe(end);
  });

  it.each([
    ['lighten #000000 by default', lighten('#000000'), '#6b6b6b'],
    ['lighten #0EA5E9', lighten('#0EA5E9', 0.42), '#73cbf2'],
    ['darken #FFFFFF by default', darken('#FFFFFF'), '#c7c7c7'],
    ['darken bad text uses the default accent', darken('nope', 0), '#0ea5e9'],
    ['text colour on dark', accentText('#0EA5E9', 'dark'), lighten('#0EA5E9', 0.42)],
    ['text colour on light', accentText('#0EA5E9', 'light'), darken('#0EA5E9', 0.18)],
    ['text colour on an unknown theme', accentText('#0EA5E9', 'sepia'), lighten('#0EA5E9', 0.42)],
  ])('%s', (_n, got, want) => {
    expect(got).toBe(want);
  });

  it('applies a lower-case accent upper-cased with its channels and table end colour', () => {
    const v = themeValues({ theme: 'dark', accent: '#ef4444', compact: true }, false);
    expect(v).toMatchObject({ accent: '#EF4444', accentRgb: '239, 68, 68', accentEnd: '#F97316', compact: 'true', colorScheme: 'dark' });
  });

  it.each([
    ['system', true, 'light', 'light'],
    ['system', false, 'dark', 'dark'],
    ['oled', true, 'oled', 'dark'],
    ['light', false, 'light', 'light'],
  ])('theme %s (system light: %s) resolves to %s with %s scheme', (theme, prefersLight, resolved, scheme) => {
    const v = themeValues({ theme, accent: '' }, prefersLight);
    expect(v.theme).toBe(resolved);
    expect(v.colorScheme).toBe(scheme);
    expect(v.accent).toBe('#0EA5E9');
  });
});

describe('readable colours on and of the accent', () => {
  it.each([
    // only the amber-brown accent carries white labels; every other takes the theme's dark text
    ['#0EA5E9', 'dark', '#0b0d11'],
    ['#B45309', 'dark', '#ffffff'],
    ['#B45309', 'light', '#ffffff'],
    ['#F59E0B', 'light', '#0f172a'],
    ['#3B82F6', 'oled', '#0b0d11'],
  ])('label on %s in %s is %s', (accent, theme, label) => {
    expect(themeValues({ theme, accent }, false).onAccent).toBe(label);
  });

  it.each(ACCENT_PALETTE.flatMap((accent) => ['dark', 'light'].map((theme) => [accent, theme])))(
    'label on %s (%s) reads at 4.5:1 along its whole gradient',
    (accent, theme) => {
      const v = themeValues({ theme, accent }, false);
      const label = parseColour(v.onAccent);
      for (const stop of [v.accent, v.accentLabelEnd]) expect(contrast(label, parseColour(stop))).toBeGreaterThanOrEqual(4.5);
    },
  );

  it('a labelled gradient runs to the end colour where the label allows it, and stops short where not', () => {
    expect(themeValues({ theme: 'dark', accent: '#A855F7' }, false).accentLabelEnd).toBe('#ec4899');
    // #0EA5E9 → #6366F1: dark text falls under 4.5:1 before the end
    expect(themeValues({ theme: 'dark', accent: '#0EA5E9' }, false).accentLabelEnd).not.toBe('#6366f1');
  });

  it.each(ACCENT_PALETTE)('accent text of %s reads at 4.5:1 on the light surfaces and keeps the plain derivation on dark', (accent) => {
    const light = parseColour(themeValues({ theme: 'light', accent }, false).accentText);
    for (const bg of ['#ffffff', '#e8edf4']) expect(contrast(light, parseColour(bg))).toBeGreaterThanOrEqual(4.5);
    expect(themeValues({ theme: 'dark', accent }, false).accentText).toBe(lighten(accent, 0.42));
  });
});

