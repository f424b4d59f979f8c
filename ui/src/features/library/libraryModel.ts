// What the library shows of its instances: the search, the three sorts, the memory and
// last-played labels, and the state each card is in.
import type { InstallProgressPayload, Instance } from '../../api/types';
import { gbLabel } from '../../lib/format';
import { isInstallBusy } from '../../lib/instances';

export type SortKey = 'lastPlayed' | 'newest' | 'name';
export type LibraryLayout = 'grid' | 'list';

export const SORTS: { key: SortKey; label: string }[] = [
  { key: 'lastPlayed', label: 'Última vez jugado' },
  { key: 'newest', label: 'Más recientes' },
  { key: 'name', label: 'Nombre (A-Z)' },
];

const nameOrder = new Intl.Collator(undefined);

/**
 * The instances to show: one substring test of the lower-cased search (not trimmed) on name,
 * version and loader joined by blanks, then the sort, on a copy of the list.
 */
export function visibleInstances(list: Instance[], search: string, sort: SortKey): Instance[] {
  const needle = search.toLowerCase();
  const kept = list.filter((i) => `${i.name} ${i.version} ${i.loader}`.toLowerCase().includes(needle));
  switch (sort) {
    case 'name':
      return kept.sort((a, b) => nameOrder.compare(a.name, b.name));
    case 'newest':
      return kept.sort((a, b) => b.createdAt - a.createdAt);
    default:
      return kept.sort((a, b) => (b.lastPlayed ?? b.createdAt) - (a.lastPlayed ?? a.createdAt));
  }
}

/** The instance's own memory, else the global one, as a GB label. */
export function memoryLabel(instance: Instance, globalMemoryGb: number): string {
  return gbLabel(instance.memoryMb ?? globalMemoryGb * 1024);
}

const dayMonth = new Intl.DateTimeFormat('es', { day: 'numeric', month: 'short' });

export function playedLabel(lastPlayed: number | null): string {
  if (lastPlayed === null) return 'Lista para explorar';
  const parts = dayMonth.formatToParts(new Date(lastPlayed));
  const day = parts.find((p) => p.type === 'day')?.value ?? '';
  const month = (parts.find((p) => p.type === 'month')?.value ?? '').replace(/\.$/, '');
  return `Jugado el ${day} ${month}`;
}

/** The one state a card shows, in the order its main button is chosen. */
export type CardState = 'running' | 'failed' | 'installing' | 'pending' | 'ready';

export function cardState(instance: Instance, progress: InstallProgressPayload | undefined, running: boolean): CardState {
  if (running) return 'running';
  if (progress?.status === 'error') return 'failed';
  if (isInstallBusy(progress)) return 'installing';
  if (!instance.installed) return 'pending';
  return 'ready';
}
