// Dates are judged in a zone with daylight saving time, where a calendar day can last 23 or
// 25 hours.
import { describe, expect, test } from 'vitest';
import type { ScreenshotEntry } from '../../api/types';

(globalThis as unknown as { process: { env: Record<string, string> } }).process.env.TZ = 'Europe/Madrid';
const { captureDateText, dateBucket, readGroups, sections, sizeText, visibleList } = await import('./gallery');

const at = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min).getTime();

let n = 0;
function shot(fields: Partial<ScreenshotEntry>): ScreenshotEntry {
  n++;
  const instanceId = fields.instanceId ?? 'i1';
  const fileName = fields.fileName ?? `2025-06-0${n}_12.00.00.png`;
  return {
    id: `${instanceId}::${fileName}`,
    instanceId,
    instanceName: 'Supervivencia',
    fileName,
    modifiedAt: at(2025, 6, 1),
    sizeBytes: 1000,
    width: 1920,
    height: 1080,
    thumbDataUrl: 'data:image/jpeg;base64,',
    ...fields,
  };
}

describe('date buckets', () => {
  test.each([
    ['later today', at(2025, 6, 18, 23, 59), at(2025, 6, 18, 8), 'Hoy'],
    ['in the future', at(2025, 7, 2), at(2025, 6, 18), 'Hoy'],
    ['yesterday at 23:59', at(2025, 6, 17, 23, 59), at(2025, 6, 18, 0, 1), 'Ayer'],
    ['yesterday at 00:00', at(2025, 6, 17, 0, 0), at(2025, 6, 18, 23, 59), 'Ayer'],
    // the clocks moved forward in the night of 30 March 2025 and back in the night of 26 October
    ['yesterday, the day after spring forward', at(2025, 3, 30, 23, 59), at(2025, 3, 31, 0, 30), 'Ayer'],
    ['yesterday, across spring forward', at(2025, 3, 29, 23, 59), at(2025, 3, 30, 23, 0), 'Ayer'],
    ['yesterday, across fall back', at(2025, 10, 25, 23, 59), at(2025, 10, 26, 23, 30), 'Ayer'],
    ['two days ago', at(2025, 6, 16, 23, 59), at(2025, 6, 18, 0, 1), 'Esta semana'],
    ['six days ago', at(2025, 6, 12), at(2025, 6, 18), 'Esta semana'],
    ['seven days ago, same month', at(2025, 6, 11), at(2025, 6, 18), 'Este mes'],
    ['seven days ago, last month', at(2025, 5, 30), at(2025, 6, 6), 'Mayo de 2025'],
    ['same month of last year', at(2024, 6, 20), at(2025, 6, 28), 'Junio de 2024'],
    ['March 2024', at(2024, 3, 5), at(2025, 6, 18), 'Marzo de 2024'],
  ])('%s', (_, taken, now, bucket) => {
    expect(dateBucket(taken, new Date(now))).toBe(bucket);
  });

  test('a picture without a date has its own bucket and text', () => {
    expect(dateBucket(0, new Date(at(2025, 6, 18)))).toBe('Sin fecha');
    expect(captureDateText(0)).toBe('Fecha desconocida');
  });
});

test.each([
  [0, '0 B'],
  [1023, '1023 B'],
  [1024, '1.0 KB'],
  [1536, '1.5 KB'],
  [1_048_575, '1024.0 KB'],
  [1_048_576, '1.00 MB'],
  [2_621_440, '2.50 MB'],
])('%i bytes read %s', (bytes, text) => {
  expect(sizeText(bytes)).toBe(text);
});

describe('visible list', () => {
  const today = shot({ fileName: 'b.png', modifiedAt: Date.now() });
  const old = shot({ fileName: 'a.png', modifiedAt: at(2024, 3, 5), instanceName: 'Creativo Técnico', instanceId: 'i2', id: 'i2::a.png' });
  const twin = shot({ fileName: 'a.png', modifiedAt: at(2025, 1, 2), id: 'i1::a.png' });
  const all = [today, twin, old];

  test('search looks at file name, instance name and the capture date text, not the bucket titles', () => {
    expect(visibleList(all, '  HOY ', 'newest', 'all')).toEqual([]);
    expect(visibleList(all, 'técn', 'newest', 'all')).toEqual([old]);
    expect(visibleList(all, 'B.PNG', 'newest', 'all')).toEqual([today]);
    const year = captureDateText(old.modifiedAt).slice(-12).toLowerCase();
    expect(visibleList(all, year, 'newest', 'all')).toEqual([old]);
  });

  test('sorts are stable: two pictures of one name keep the back end order', () => {
    expect(visibleList(all, '', 'name', 'all')).toEqual([twin, old, today]);
    expect(visibleList([old, twin, today], '', 'name', 'all')).toEqual([old, twin, today]);
    expect(visibleList(all, '', 'oldest', 'all')).toEqual([old, twin, today]);
    expect(visibleList(all, '', 'unknown', 'all')).toEqual([today, twin, old]);
  });

  test('the instance filter keeps one instance', () => {
    expect(visibleList(all, '', 'newest', 'i2')).toEqual([old]);
  });
});

describe('sections', () => {
  const a = shot({ fileName: 'a.png', instanceName: 'Uno' });
  const b = shot({ fileName: 'b.png', instanceName: 'Dos' });
  const c = shot({ fileName: 'c.png', instanceName: 'Uno', modifiedAt: 0 });
  const visible = [a, b, c];
  const titles = (list: ReturnType<typeof sections>) => list.map((s) => [s.title, s.entries.map((e) => e.fileName)]);

  test('by instance, in order of first appearance', () => {
    expect(titles(sections(visible, 'instance', []))).toEqual([
      ['Uno', ['a.png', 'c.png']],
      ['Dos', ['b.png']],
    ]);
  });

  test('by date, and by date for an unknown grouping', () => {
    const now = new Date(at(2025, 6, 1, 18));
    expect(titles(sections(visible, 'date', [], now))).toEqual([
      ['Hoy', ['a.png', 'b.png']],
      ['Sin fecha', ['c.png']],
    ]);
    expect(titles(sections(visible, 'other', [], now))).toEqual(titles(sections(visible, 'date', [], now)));
  });

  test('by groups: a picture in two groups shows in both; the rest under "Sin grupo"', () => {
    const groups = [
      { id: 'grp-2', name: 'Construcciones', itemIds: [a.id, b.id, 'gone::x.png'] },
      { id: 'grp-1', name: 'Shaders', itemIds: [a.id] },
      { id: 'grp-0', name: 'Vacío', itemIds: [] },
    ];
    const list = sections(visible, 'custom', groups);
    expect(titles(list)).toEqual([
      ['Construcciones', ['a.png', 'b.png']],
      ['Shaders', ['a.png']],
      ['Vacío', []],
      ['Sin grupo', ['c.png']],
    ]);
    expect(list.map((s) => s.groupId)).toEqual(['grp-2', 'grp-1', 'grp-0', undefined]);
    // every picture grouped: no "Sin grupo"; no groups at all: one "Sin grupo" with everything
    expect(titles(sections([a, b], 'custom', groups)).map(([t]) => t)).toEqual(['Construcciones', 'Shaders', 'Vacío']);
    expect(titles(sections(visible, 'custom', []))).toEqual([['Sin grupo', ['a.png', 'b.png', 'c.png']]]);
  });
});

describe('stored groups', () => {
  const store = (text: string | null) => ({ getItem: () => text });
  test.each([
    ['missing', null, []],
    ['empty', '', []],
    ['not JSON', '{oops', []],
    ['not an array', '{"id":"grp-1"}', []],
  ])('%s gives none', (_, text, groups) => {
    expect(readGroups(store(text))).toEqual(groups);
  });

  test('invalid elements are dropped one by one; the ids inside are not examined', () => {
    const valid = { id: 'grp-1', name: 'Mundo', itemIds: [1, 'x'] };
    const text = JSON.stringify([valid, { id: 'grp-2', name: 'Sin items' }, null, 'grp-3', { id: 3, name: 'n', itemIds: [] }]);
    expect(readGroups(store(text))).toEqual([valid]);
  });

  test('a store that throws gives none', () => {
    expect(readGroups({ getItem: () => { throw new Error('denied'); } })).toEqual([]);
  });
});
