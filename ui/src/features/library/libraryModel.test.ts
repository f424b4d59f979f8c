import { describe, expect, it } from 'vitest';
import { instanceRecord } from '../../api/testRecords';
import type { Instance, InstallStatus } from '../../api/types';
import { cardState, memoryLabel, playedLabel, visibleInstances } from './libraryModel';

const DAY = 86_400_000;
const now = Date.UTC(2025, 5, 20, 12);

function inst(fields: Partial<Instance>): Instance {
  return instanceRecord({ id: fields.name ?? 'x', name: 'x', createdAt: now - 10 * DAY, ...fields });
}

describe('search', () => {
  const list = [
    inst({ name: 'Supervivencia', version: '1.20.1', loader: 'Forge' }),
    inst({ name: 'Técnico', version: '1.21.4', loader: 'NeoForge' }),
  ];
  it.each([
    ['', ['Supervivencia', 'Técnico']],
    ['TÉC', ['Técnico']],
    // one substring test over "name version loader": the version followed by the start of
    // the loader's name matches, the loader before the version does not
    ['1.20.1 for', ['Supervivencia']],
    ['forge 1.20.1', []],
    ['neoforge', ['Técnico']],
    ['forge', ['Supervivencia', 'Técnico']],
    // the search is not trimmed: a trailing blank must be followed by something
    ['técnico ', ['Técnico']],
    ['técnico  ', []],
  ])('%j finds %j', (search, names) => {
    expect(visibleInstances(list, search, 'name').map((i) => i.name)).toEqual(names);
  });
});

describe('sort', () => {
  const createdToday = inst({ name: 'Nueva', createdAt: now - 1000 });
  const playedYesterday = inst({ name: 'Jugada', createdAt: now - 30 * DAY, lastPlayed: now - DAY });
  const old = inst({ name: 'antigua', createdAt: now - 60 * DAY });
  const list = [old, playedYesterday, createdToday];
  it.each([
    ['lastPlayed', ['Nueva', 'Jugada', 'antigua']],
    ['newest', ['Nueva', 'Jugada', 'antigua']],
    ['name', ['antigua', 'Jugada', 'Nueva']],
  ] as const)('%s', (key, names) => {
    expect(visibleInstances(list, '', key).map((i) => i.name)).toEqual(names);
    expect(list.map((i) => i.name)).toEqual(['antigua', 'Jugada', 'Nueva']);
  });
  it('puts a long-played instance behind a newer one that was never played', () => {
    const played = inst({ name: 'Jugada', createdAt: now - 30 * DAY, lastPlayed: now - 3 * DAY });
    const fresh = inst({ name: 'Nueva', createdAt: now - 2 * DAY });
    expect(visibleInstances([played, fresh], '', 'newest').map((i) => i.name)).toEqual(['Nueva', 'Jugada']);
    expect(visibleInstances([fresh, played], '', 'lastPlayed').map((i) => i.name)).toEqual(['Nueva', 'Jugada']);
  });
});

describe('labels', () => {
  it.each([
    [null, 6, '6 GB'],
    [4608, 6, '4.5 GB'],
    [8192, 4, '8 GB'],
    [1536, 4, '1.5 GB'],
  ])('memory %j under a global %i GB reads %s', (memoryMb, globalGb, label) => {
    expect(memoryLabel(inst({ memoryMb }), globalGb)).toBe(label);
  });

  it('names the day and the short month of the last play, or invites to play', () => {
    expect(playedLabel(new Date(2025, 11, 3, 18).getTime())).toBe('Jugado el 3 dic');
    expect(playedLabel(new Date(2025, 0, 28, 9).getTime())).toBe('Jugado el 28 ene');
    expect(playedLabel(null)).toBe('Lista para explorar');
  });
});

describe('card state', () => {
  const progress = (status: InstallStatus) => ({ instanceId: 'x', status, phase: '', percent: 0, currentFile: '', error: null });
  it.each([
    [true, progress('error'), false, 'failed'],
    [true, progress('queued'), false, 'installing'],
    [false, progress('installing'), false, 'installing'],
    [false, undefined, false, 'pending'],
    [false, progress('installed'), false, 'pending'],
    [true, undefined, false, 'ready'],
    [true, undefined, true, 'running'],
    [false, progress('installing'), true, 'running'],
  ])('installed %s with %j, running %s: %s', (installed, p, running, state) => {
    expect(cardState(inst({ installed }), p, running)).toBe(state);
  });
});
