import { describe, expect, it } from 'vitest';
import { instanceRecord } from '../../api/testRecords';
import type { ContentVersionEntry, InstallProgressPayload, ProjectCompatibility } from '../../api/types';
import { effectiveTarget, filterVersions, hasNextPage, installRoute, offeredSetup, pageNumber, previousOffset, publishedDate, releaseVersionOptions } from './contentModel';

const instance = instanceRecord;

describe('paging', () => {
  it.each([
    // offset, total, next enabled, page
    [0, 30, true, 1],
    [12, 30, true, 2],
    [24, 30, false, 3],
    [0, 12, false, 1],
    [0, 13, true, 1],
    [9984, 50_000, true, 833],
    [9996, 50_000, false, 834],
  ])('offset %i of %i: next %s, page %i', (offset, total, next, page) => {
    expect(hasNextPage(offset, total)).toBe(next);
    expect(pageNumber(offset)).toBe(page);
  });

  it('goes back by twelve, never below the first hit', () => {
    expect([24, 12, 5, 0].map(previousOffset)).toEqual([12, 0, 0, 0]);
  });
});

describe('target instance', () => {
  const a = instance({ id: 'a' });
  const b = instance({ id: 'b' });
  it.each([
    ['b', [a, b], 'b'],
    ['', [a, b], 'a'],
    ['gone', [a, b], 'a'],
    ['', [], null],
  ])('chosen %j among %#: %j', (chosen, list, expected) => {
    expect(effectiveTarget(list, chosen)?.id ?? null).toBe(expected);
  });
});

describe('install route', () => {
  const fabric = instance({ loader: 'Fabric' });
  const forge = instance({ loader: 'Forge' });
  const vanilla = instance({ loader: 'Vanilla' });
  const installing: InstallProgressPayload = { instanceId: 'i1', status: 'installing', phase: '', percent: 5, currentFile: '', error: null };
  const queued: InstallProgressPayload = { ...installing, status: 'queued' };
  const installed: InstallProgressPayload = { ...installing, status: 'installed', percent: 100 };
  const waitCurrent = 'Espera a que termine la instalación actual de esa instancia.';
  const waitMod = 'Espera a que termine la instalación de esa instancia.';

  it.each([
    ['modpack', null, undefined, 'versions'],
    ['modpack', fabric, installing, 'versions'],
    ['shader', null, undefined, 'Selecciona primero una instancia en el selector «Instalar en» de la barra superior.'],
    ['resourcepack', vanilla, undefined, 'content'],
    ['datapack', fabric, queued, waitCurrent],
    ['world', fabric, installed, 'content'],
    ['mod', null, undefined, 'inspect'],
    ['mod', vanilla, installing, 'inspect'],
    ['mod', forge, undefined, 'content'],
    ['mod', forge, installing, waitMod],
    ['plugin', fabric, undefined, 'content'],
  ])('%s into %o (%o): %s', (type, target, progress, expected) => {
    const route = installRoute(type, target, progress);
    expect(route.kind === 'refuse' ? route.message : route.kind).toBe(expected);
  });
});

describe('offered loader and game version', () => {
  // the cases' loader names are plain text; the record takes the back end's names
  const compat = (fields: Partial<Record<keyof ProjectCompatibility, unknown>>) =>
    ({
    projectId: 'p',
    title: 't',
    projectType: 'mod',
    supportedLoaders: [],
    gameVersions: [],
    recommendedLoader: null,
    recommendedGameVersion: null,
    latestVersionId: null,
    ...fields,
  }) as ProjectCompatibility;
  it.each([
    [{}, null, 'Fabric', '1.21.4'],
    [{ supportedLoaders: ['Quilt', 'Fabric'], gameVersions: ['1.20.1', '1.19.2'] }, null, 'Quilt', '1.20.1'],
    [{ recommendedLoader: 'NeoForge', supportedLoaders: ['Forge'], recommendedGameVersion: '1.21.1', gameVersions: ['1.20.1'] }, null, 'NeoForge', '1.21.1'],
    [{ gameVersions: ['1.21.1', '1.20.1'], recommendedGameVersion: '1.21.1' }, instance({ version: '1.20.1', loader: 'Vanilla' }), 'Fabric', '1.20.1'],
    [{ gameVersions: ['1.21.1'], recommendedGameVersion: '' }, instance({ version: '1.16.5', loader: 'Vanilla' }), 'Fabric', '1.21.1'],
  ])('%o with target %o: %s %s', (fields, target, loader, version) => {
    expect(offeredSetup(compat(fields), target)).toEqual({ loader, version });
  });
});

describe('modpack version filter', () => {
  const entry = (id: string, fields: Partial<ContentVersionEntry>): ContentVersionEntry => ({
    id,
    name: `Pack ${id}`,
    versionNumber: `${id}.0`,
    gameVersions: [],
    loaders: [],
    channel: 'release',
    publishedAt: '',
    ...fields,
  });
  const list = [
    entry('1', { gameVersions: ['1.20.1'], loaders: ['forge'] }),
    entry('2', { name: 'Edición 1.20.1', loaders: ['neoforge'] }),
    entry('3', { versionNumber: '3.0+1.20.1', loaders: ['fabric'] }),
    entry('4', { gameVersions: ['1.21.4'], loaders: ['fabric', 'quilt'] }),
  ];
  it.each([
    ['', ['1', '2', '3', '4']],
    ['   ', ['1', '2', '3', '4']],
    ['1.20.1', ['1', '2', '3']],
    [' FABRIC ', ['3', '4']],
    ['forge', ['1', '2']],
    ['pack 4', ['4']],
    ['1.19', []],
  ])('%j lists %j in answered order', (filter, ids) => {
    expect(filterVersions(list, filter).map((e) => e.id)).toEqual(ids);
  });
});

describe('answers of the back end', () => {
  it('offers at most 45 releases of the version list, none when there are none', () => {
    const entries = Array.from({ length: 60 }, (_, i) => ({ id: `v${i}`, type: i % 4 === 0 ? 'snapshot' : 'release', releaseTime: '' }));
    const options = releaseVersionOptions(entries);
    expect(options).toHaveLength(45);
    expect(options?.[0]).toBe('v1');
    expect(releaseVersionOptions([{ id: 'x', type: 'old_beta', releaseTime: '' }])).toBeNull();
  });

  it.each([
    ['2024-03-05T10:00:00Z', '05 mar 2024'],
    ['', ''],
    ['no es una fecha', ''],
  ])('publication date %j reads %j', (text, shown) => {
    expect(publishedDate(text)).toBe(shown);
  });
});
