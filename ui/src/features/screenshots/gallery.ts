// What the screenshots view shows of the listed pictures: the texts of an entry, the visible
// list (filter, search, sort) and its sections (by date, by instance or by the user's groups).
import type { ScreenshotEntry } from '../../api/types';

export type SortKey = 'newest' | 'oldest' | 'name';
export type Grouping = 'date' | 'instance' | 'custom';

export interface ScreenshotGroup {
  id: string;
  name: string;
  itemIds: string[];
}

export interface Section {
  key: string;
  title: string;
  entries: ScreenshotEntry[];
  /** Set on the sections of the user's groups (the only ones that can be deleted). */
  groupId?: string;
}

const DAY_MS = 86_400_000;

const captureFormat = new Intl.DateTimeFormat('es', {
  day: '2-digit',
  month: 'short',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});
const monthFormat = new Intl.DateTimeFormat('es', { month: 'long', year: 'numeric' });

export function captureDateText(modifiedAt: number): string {
  return modifiedAt === 0 ? 'Fecha desconocida' : captureFormat.format(new Date(modifiedAt));
}

/** Whole calendar days from one local date to another; a day of 23 or 25 hours counts as one. */
function calendarDays(from: Date, to: Date): number {
  const a = new Date(from.getFullYear(), from.getMonth(), from.getDate());
  const b = new Date(to.getFullYear(), to.getMonth(), to.getDate());
  return Math.round((b.getTime() - a.getTime()) / DAY_MS);
}

export function dateBucket(modifiedAt: number, now: Date = new Date()): string {
  if (modifiedAt === 0) return 'Sin fecha';
  const taken = new Date(modifiedAt);
  const days = calendarDays(taken, now);
  if (days <= 0) return 'Hoy';
  if (days === 1) return 'Ayer';
  if (days <= 6) return 'Esta semana';
  if (taken.getFullYear() === now.getFullYear() && taken.getMonth() === now.getMonth()) return 'Este mes';
  const month = monthFormat.format(taken);
  return month.charAt(0).toUpperCase() + month.slice(1);
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(2)} MB`;
}

const collator = new Intl.Collator();

export function visibleList(all: ScreenshotEntry[], search: string, sort: SortKey | string, instanceFilter: string): ScreenshotEntry[] {
  const needle = search.trim().toLowerCase();
  const matches = (e: ScreenshotEntry) =>
    needle === '' ||
    e.fileName.toLowerCase().includes(needle) ||
    e.instanceName.toLowerCase().includes(needle) ||
    captureDateText(e.modifiedAt).toLowerCase().includes(needle);
  const list = all.filter((e) => (instanceFilter === 'all' || e.instanceId === instanceFilter) && matches(e));
  // Array sorting is stable: ties keep the back end's order.
  if (sort === 'oldest') return list.sort((a, b) => a.modifiedAt - b.modifiedAt);
  if (sort === 'name') return list.sort((a, b) => collator.compare(a.fileName, b.fileName));
  return list.sort((a, b) => b.modifiedAt - a.modifiedAt);
}

function sectionsBy(visible: ScreenshotEntry[], keyOf: (e: ScreenshotEntry) => string): Section[] {
  const byKey = new Map<string, Section>();
  for (const e of visible) {
    const key = keyOf(e);
    let section = byKey.get(key);
    if (!section) byKey.set(key, (section = { key, title: key, entries: [] }));
    section.entries.push(e);
  }
  return [...byKey.values()];
}

export function sections(visible: ScreenshotEntry[], grouping: Grouping | string, groups: ScreenshotGroup[], now = new Date()): Section[] {
  if (grouping === 'instance') return sectionsBy(visible, (e) => e.instanceName);
  if (grouping !== 'custom') return sectionsBy(visible, (e) => dateBucket(e.modifiedAt, now));
  const result: Section[] = groups.map((g) => {
    const members = new Set(g.itemIds);
    return { key: g.id, title: g.name, groupId: g.id, entries: visible.filter((e) => members.has(e.id)) };
  });
  const grouped = new Set(groups.flatMap((g) => g.itemIds));
  const loose = visible.filter((e) => !grouped.has(e.id));
  if (loose.length > 0 || groups.length === 0) result.push({ key: '::ungrouped', title: 'Sin grupo', entries: loose });
  return result;
}

// ---- the user's groups in local storage ------------------------------------------------

export const GROUPS_KEY = 'quarn.screenshotGroups.v1';

function isGroup(v: unknown): v is ScreenshotGroup {
  if (typeof v !== 'object' || v === null) return false;
  const g = v as Record<string, unknown>;
  return typeof g.id === 'string' && typeof g.name === 'string' && Array.isArray(g.itemIds);
}

/** The stored groups, each invalid element dropped; anything unreadable gives none. */
export function readGroups(storage: Pick<Storage, 'getItem'> | null): ScreenshotGroup[] {
  let parsed: unknown;
  try {
    const text = storage?.getItem(GROUPS_KEY);
    if (!text) return [];
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  return Array.isArray(parsed) ? parsed.filter(isGroup) : [];
}
