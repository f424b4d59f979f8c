// The fixed tables of the content centre and the rules it applies to them: paging, the
// target instance, which install path a hit takes, the loader and game version offered
// for a mod, and the filter of the modpack version picker.
import type { ContentVersionEntry, Instance, InstallProgressPayload, MinecraftVersionEntry, ProjectCompatibility } from '../../api/types';

export type { Source } from '../../api/catalogue';

export const PROJECT_TYPES = [
  { value: 'modpack', label: 'Modpack' },
  { value: 'mod', label: 'Mod' },
  { value: 'shader', label: 'Shader' },
  { value: 'resourcepack', label: 'Recursos' },
  { value: 'datapack', label: 'Data Pack' },
  { value: 'world', label: 'World' },
] as const;

export const LOADERS = ['Fabric', 'Forge', 'NeoForge', 'Quilt'] as const;

export const FALLBACK_VERSIONS = [
  '1.21.4',
  '1.21.3',
  '1.21.1',
  '1.21',
  '1.20.6',
  '1.20.4',
  '1.20.2',
  '1.20.1',
  '1.19.4',
  '1.19.2',
  '1.18.2',
  '1.16.5',
  '1.12.2',
];

export const PAGE_SIZE = 12;
// The catalogues answer no hit beyond the 10,000th: paging stops before it.
const LAST_HIT = 10000;
const VERSION_OPTIONS = 45;
const DEFAULT_GAME_VERSION = '1.21.4';
const DEFAULT_LOADER = 'Fabric';

export const SEARCH_DEBOUNCE_MS = 260;

/** The release ids of the game's version list, newest first as answered, or null when there are none. */
export function releaseVersionOptions(entries: MinecraftVersionEntry[]): string[] | null {
  const ids = entries.filter((e) => e.type === 'release').map((e) => e.id).slice(0, VERSION_OPTIONS);
  return ids.length > 0 ? ids : null;
}

export function pageNumber(offset: number): number {
  return Math.floor(offset / PAGE_SIZE) + 1;
}

export function previousOffset(offset: number): number {
  return Math.max(0, offset - PAGE_SIZE);
}

export function hasNextPage(offset: number, total: number): boolean {
  return offset + PAGE_SIZE < total && offset + PAGE_SIZE <= LAST_HIT;
}

/** The instance chosen under "Instalar en:": the chosen id while it names an instance, else the first one. */
export function effectiveTarget(instances: Instance[], chosen: string): Instance | null {
  return instances.find((i) => i.id === chosen) ?? instances[0] ?? null;
}

export function isBusy(progress: InstallProgressPayload | undefined): boolean {
  return progress?.status === 'queued' || progress?.status === 'installing';
}

export function isVanilla(instance: Instance): boolean {
  return instance.loader.toLowerCase() === 'vanilla';
}

const CONTENT_ONLY = new Set(['shader', 'resourcepack', 'datapack', 'world']);

export type InstallRoute =
  | { kind: 'versions' }
  | { kind: 'content'; target: Instance }
  | { kind: 'inspect' }
  | { kind: 'refuse'; message: string };

/** Which path the install button of a hit takes, given the target instance and its progress. */
export function installRoute(projectType: string, target: Instance | null, targetProgress: InstallProgressPayload | undefined): InstallRoute {
  if (projectType === 'modpack') return { kind: 'versions' };
  if (CONTENT_ONLY.has(projectType)) {
    if (!target) return { kind: 'refuse', message: 'Selecciona primero una instancia en el selector «Instalar en» de la barra superior.' };
    if (isBusy(targetProgress)) return { kind: 'refuse', message: 'Espera a que termine la instalación actual de esa instancia.' };
    return { kind: 'content', target };
  }
  if (!target || isVanilla(target)) return { kind: 'inspect' };
  if (isBusy(targetProgress)) return { kind: 'refuse', message: 'Espera a que termine la instalación de esa instancia.' };
  return { kind: 'content', target };
}

/** The loader and game version the mod-needs-loader dialog opens with. */
export function offeredSetup(compat: ProjectCompatibility, target: Instance | null): { loader: string; version: string } {
  const loader = compat.recommendedLoader || compat.supportedLoaders[0] || DEFAULT_LOADER;
  const fits = target !== null && compat.gameVersions.includes(target.version);
  const version = (fits ? target.version : compat.recommendedGameVersion || compat.gameVersions[0]) || DEFAULT_GAME_VERSION;
  return { loader, version };
}

/** The entries of the modpack version picker that mention the filter text, in answered order. */
export function filterVersions(entries: ContentVersionEntry[], filter: string): ContentVersionEntry[] {
  const text = filter.trim().toLowerCase();
  if (!text) return entries;
  const has = (s: string) => s.toLowerCase().includes(text);
  return entries.filter((e) => has(e.name) || has(e.versionNumber) || e.gameVersions.some(has) || e.loaders.some(has));
}

const publishedFormat = new Intl.DateTimeFormat('es', { day: '2-digit', month: 'short', year: 'numeric' });

/** A version's publication date in Spanish ("05 mar 2024"), or empty when missing or invalid. */
export function publishedDate(text: string | null | undefined): string {
  if (!text) return '';
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? '' : publishedFormat.format(date);
}

export function capitalised(word: string): string {
  return word ? word[0].toUpperCase() + word.slice(1) : word;
}
