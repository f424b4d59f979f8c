import { describe, expect, it } from 'vitest';
import type { MinecraftVersionEntry } from '../api/types';
import {
  createPayload,
  fileNameOf,
  latestRelease,
  memoryToSave,
  shownMemory,
  sliderFill,
  systemMaximumMb,
  typedMemory,
  updatePayload,
  visibleVersions,
} from './instanceForm';

const v = (id: string, type = 'release'): MinecraftVersionEntry => ({ id, type, releaseTime: '' });
const versions = [v('24w14a', 'snapshot'), v('1.21.4'), v('1.21.4-rc1', 'snapshot'), v('1.20.1'), v('b1.7.3', 'old_beta')];

describe('version list', () => {
  it.each([
    ['', false, ['1.21.4', '1.20.1']],
    ['', true, ['24w14a', '1.21.4', '1.21.4-rc1', '1.20.1', 'b1.7.3']],
    ['24W', false, []],
    ['24W', true, ['24w14a']],
    ['1.21.4', true, ['1.21.4', '1.21.4-rc1']],
  ])('search %j with snapshots %s lists %j', (search, all, ids) => {
    expect(visibleVersions(versions, search, all).map((e) => e.id)).toEqual(ids);
  });

  it('lists at most 120 entries and picks the newest release', () => {
    const many = Array.from({ length: 300 }, (_, i) => v(`1.${300 - i}`));
    expect(visibleVersions(many, '', false)).toHaveLength(120);
    expect(latestRelease(versions)).toBe('1.21.4');
    expect(latestRelease([v('x', 'snapshot')])).toBeNull();
  });
});

describe('new-instance payload', () => {
  const values = { name: '  Mi mundo ', block: 'block:stone', imagePath: null, version: '1.21.4', loader: 'Fabric', loaderVersion: ' 0.16.9 ' };
  it.each([
    [{}, { name: 'Mi mundo', loaderVersion: '0.16.9', customIconPath: null }],
    [{ loaderVersion: '   ' }, { loaderVersion: null }],
    [{ loader: 'Vanilla' }, { loaderVersion: null }],
    [{ name: '   ' }, { name: '' }],
    [{ imagePath: '/home/a/icono.png' }, { customIconPath: '/home/a/icono.png', icon: 'block:stone' }],
  ])('%j sends %j', (change, expected) => {
    const payload = createPayload({ ...values, ...change });
    expect(payload).toMatchObject(expected);
    expect(Object.keys(payload)).toEqual(['name', 'icon', 'customIconPath', 'version', 'loader', 'loaderVersion']);
  });

  it.each([
    ['C:\\Users\\a\\Imágenes\\x.webp', 'x.webp'],
    ['/home/a/b.png', 'b.png'],
    ['plano.jpg', 'plano.jpg'],
  ])('shows %j as %j', (path, name) => expect(fileNameOf(path)).toBe(name));
});

describe('memory', () => {
  it.each([
    [8, 8192],
    [2, 4096],
    [128, 65536],
    [16, 16384],
  ])('a machine of %i GB ends the slider at %i MB', (gb, max) => expect(systemMaximumMb(gb)).toBe(max));

  it('shows a typed value beyond the machine at the slider end but saves it as typed', () => {
    expect(shownMemory(49152, 16384)).toBe(16384);
    expect(sliderFill(16384, 16384)).toBe(100);
    expect(sliderFill(1024, 16384)).toBe(0);
    expect(memoryToSave(49152)).toBe(49152);
    expect(memoryToSave(70000.4)).toBe(65536);
    expect(memoryToSave(512)).toBe(1024);
    expect(sliderFill(4096, 2048)).toBe(300);
  });

  it.each([
    ['', 1024],
    ['0', 1024],
    ['6144', 6144],
    ['100', 100],
  ])('the number field %j means %i MB', (text, mb) => expect(typedMemory(text)).toBe(mb));
});

describe('settings payload', () => {
  const base = { id: 'i', name: ' Mundo ', ownMemory: true, memoryMb: 4608, javaPath: ' /opt/java/bin/java ', jvmArgs: '  ' };
  it('sets what has a value and clears what is empty', () => {
    expect(updatePayload(base)).toEqual({
      id: 'i',
      name: 'Mundo',
      memoryMb: 4608,
      clearMemoryMb: false,
      javaPath: '/opt/java/bin/java',
      clearJavaPath: false,
      jvmArgs: null,
      clearJvmArgs: true,
    });
  });
  it('sends no memory when the own memory is off, and a blank Java path as cleared', () => {
    expect(updatePayload({ ...base, ownMemory: false, javaPath: '   ', jvmArgs: ' -XX:+UseG1GC ' })).toMatchObject({
      memoryMb: null,
      clearMemoryMb: true,
      javaPath: null,
      clearJavaPath: true,
      jvmArgs: '-XX:+UseG1GC',
      clearJvmArgs: false,
    });
  });
});
