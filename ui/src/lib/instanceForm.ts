// The values behind the new-instance and instance-settings dialogs: the version list as the
// dialog shows it, the memory limits and labels, and the exact payloads sent to the back end.
import type { CreateInstancePayload, LoaderName, MinecraftVersionEntry, UpdateInstancePayload } from '../api/types';
import type { FileFilter } from '../shell';

export const LOADERS = ['Vanilla', 'Fabric', 'Forge', 'NeoForge', 'Quilt'] as const;
export type Loader = (typeof LOADERS)[number];

export const INSTANCE_IMAGE_FILTER: FileFilter = { name: 'Imagen', extensions: ['png', 'jpg', 'jpeg', 'webp'] };
export const MAX_VERSIONS_SHOWN = 120;
export const NAME_MAX = 80;

/** Releases only unless the switch is on; the lower-cased id contains the search; at most 120. */
export function visibleVersions(list: MinecraftVersionEntry[], search: string, showAll: boolean): MinecraftVersionEntry[] {
  const needle = search.toLowerCase();
  const shown: MinecraftVersionEntry[] = [];
  for (const v of list) {
    if ((showAll || v.type === 'release') && v.id.toLowerCase().includes(needle)) shown.push(v);
    if (shown.length === MAX_VERSIONS_SHOWN) break;
  }
  return shown;
}

/** The newest release (the list comes newest first), or null. */
export function latestRelease(list: MinecraftVersionEntry[]): string | null {
  return list.find((v) => v.type === 'release')?.id ?? null;
}

/** The part of a path after its last "/" or "\". */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export interface NewInstanceValues {
  name: string;
  block: string;
  imagePath: string | null;
  version: string;
  loader: string;
  loaderVersion: string;
}

/** Memory, Java path and JVM arguments are not part of a new instance. */
export function createPayload(v: NewInstanceValues): CreateInstancePayload {
  const loaderVersion = v.loaderVersion.trim();
  return {
    name: v.name.trim(),
    icon: v.block,
    customIconPath: v.imagePath,
    version: v.version,
    loader: v.loader as LoaderName, // the form's select offers the back end's names only
    loaderVersion: v.loader !== 'Vanilla' && loaderVersion !== '' ? loaderVersion : null,
  };
}

export const MEMORY_PRESETS_GB = [2, 4, 6, 8, 12, 16];
export const MEMORY_MIN_MB = 1024;
export const MEMORY_MAX_MB = 65536;

/** The slider's end: the machine's memory, at least 4 and at most 64 GB. */
export function systemMaximumMb(systemGb: number): number {
  return Math.min(64, Math.max(4, systemGb)) * 1024;
}

export function shownMemory(valueMb: number, maximumMb: number): number {
  return Math.min(maximumMb, Math.max(MEMORY_MIN_MB, valueMb));
}

export function sliderFill(shownMb: number, maximumMb: number): number {
  return ((shownMb - MEMORY_MIN_MB) / Math.max(1024, maximumMb - MEMORY_MIN_MB)) * 100;
}

/** What the number field means: its number, or 1024 when it is empty or 0. */
export function typedMemory(text: string): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) || n === 0 ? MEMORY_MIN_MB : n;
}

/** Saved as typed, within the back end's range (not the machine's). */
export function memoryToSave(valueMb: number): number {
  return Math.min(MEMORY_MAX_MB, Math.max(MEMORY_MIN_MB, Math.round(valueMb)));
}

export interface InstanceSettingsValues {
  id: string;
  name: string;
  ownMemory: boolean;
  memoryMb: number;
  javaPath: string;
  jvmArgs: string;
}

/** Every optional value is either set or explicitly cleared. */
export function updatePayload(v: InstanceSettingsValues): UpdateInstancePayload {
  const javaPath = v.javaPath.trim();
  const jvmArgs = v.jvmArgs.trim();
  return {
    id: v.id,
    name: v.name.trim(),
    memoryMb: v.ownMemory ? memoryToSave(v.memoryMb) : null,
    clearMemoryMb: !v.ownMemory,
    javaPath: javaPath === '' ? null : javaPath,
    clearJavaPath: javaPath === '',
    jvmArgs: jvmArgs === '' ? null : jvmArgs,
    clearJvmArgs: jvmArgs === '',
  };
}
