import { describe, expect, it } from 'vitest';
import { BLOCKS, resolveBlock } from './blocks';
import { compactNumber } from '../lib/format';
import { quickInstance, recentInstances } from '../lib/instances';
import type { Instance } from '../api/types';

describe('block icons', () => {
  it.each([
    ['block:grass', 'block:grass'],
    ['block:crafting_table', 'block:crafting_table'],
    ['🌋', 'block:obsidian'],
    ['🪐', 'block:obsidian'],
    ['🍄', 'block:grass'],
    ['🏰', 'block:bricks'],
    ['⛏️', 'block:stone'],
    ['💎', 'block:diamond'],
    ['block:gold', 'block:oak_planks'],
    ['custom', 'block:oak_planks'],
    ['', 'block:oak_planks'],
    [null, 'block:oak_planks'],
  ])('%j is drawn as %s', (icon, block) => {
    expect(resolveBlock(icon).value).toBe(block);
  });

  it('offers the eight blocks in picker order, each with 16×16 PNG textures', () => {
    expect(BLOCKS.map((b) => b.label)).toEqual([
      'Tablones de roble', 'Bloque de césped', 'Mesa de crafteo', 'Bloque de diamante', 'Obsidiana', 'Piedra', 'Tierra', 'Ladrillos',
    ]);
    for (const b of BLOCKS) {
      for (const url of [b.top, b.side]) {
        const png = Uint8Array.from(atob(url.replace('data:image/png;base64,', '')), (c) => c.charCodeAt(0));
        const view = new DataView(png.buffer);
        expect(String.fromCharCode(png[1], png[2], png[3])).toBe('PNG');
        expect([view.getUint32(16), view.getUint32(20)]).toEqual([16, 16]);
      }
    }
  });
});

describe('compact number', () => {
  it.each([
    [999, '999'],
    [12_500, '13 mil'],
    [3_400_000, '3,4 M'],
  ])('%i reads %s', (n, text) => {
    expect(compactNumber(n).replace(/\u00a0/g, ' ')).toBe(text);
  });
});

describe('quick and recent instances', () => {
  const inst = (id: string, createdAt: number, lastPlayed: number | null = null) =>
    ({ id, name: id, createdAt, lastPlayed }) as Instance;
  const list = [inst('a', 10), inst('b', 20, 90), inst('c', 30), inst('d', 40), inst('e', 50, 60), inst('f', 90)];

  it('orders recents by play time, else creation time, ties in list order, and keeps four', () => {
    expect(recentInstances(list).map((i) => i.id)).toEqual(['b', 'f', 'e', 'd']);
  });

  it('prefers the first running instance, then the latest', () => {
    expect(quickInstance(list, ['c', 'a'])?.id).toBe('a');
    expect(quickInstance(list, [])?.id).toBe('b');
    expect(quickInstance([], ['a'])).toBeNull();
  });
});
