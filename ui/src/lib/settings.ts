// The settings record and the other values kept in the page's local storage, with their
// load-time checks, and the colour derivations of the accent and theme settings.

export interface Settings {
  language: string;
  theme: string;
  accent: string;
  layoutMode: string;
  compact: boolean;
  motion: boolean;
  launchOnStartup: boolean;
  startMinimized: boolean;
  minimizeToTray: boolean;
  minimizeOnLaunch: boolean;
  notificationsEnabled: boolean;
  telemetryDisabled: boolean;
  javaPath: string;
  memoryGb: number;
  msaClientId: string;
  [extra: string]: unknown;
}

export const DEFAULT_SETTINGS: Settings = {
  language: 'es',
  theme: 'dark',
  accent: '#0EA5E9',
  layoutMode: 'modern',
  compact: false,
  motion: true,
  launchOnStartup: false,
  startMinimized: false,
  minimizeToTray: true,
  minimizeOnLaunch: false,
  notificationsEnabled: true,
  telemetryDisabled: true,
  javaPath: '',
  memoryGb: 4,
  msaClientId: '',
};

export interface SavedServer {
  id: string;
  name: string;
  address: string;
}

export interface Friend {
  id: string;
  username: string;
  addedAt?: unknown;
}

export const SETTINGS_KEY = 'quarn.settings.v2';
export const SERVERS_KEY = 'quarn.servers.v2';
export const FRIENDS_KEY = 'quarn.friends.v2';
export const PLAYTIME_KEY = 'quarn.playtime.v2';

export const ACCENT_PALETTE = [
  '#0EA5E9',
  '#EF4444',
  '#B45309',
  '#F59E0B',
  '#22C55E',
  '#10B981',
  '#14B8A6',
  '#3B82F6',
  '#A855F7',
  '#EC4899',
] as const;

const ACCENT_END: Record<string, string> = {
  '#0EA5E9': '#6366F1',
  '#EF4444': '#F97316',
  '#B45309': '#EA580C',
  '#F59E0B': '#F97316',
  '#22C55E': '#14B8A6',
  '#10B981': '#06B6D4',
  '#14B8A6': '#0EA5E9',
  '#3B82F6': '#6366F1',
  '#A855F7': '#EC4899',
  '#EC4899': '#F43F5E',
};

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function isValidSettings(v: unknown): boolean {
  if (!isObject(v)) return false;
  return (
    (v.language === 'es' || v.language === 'en') &&
    typeof v.compact === 'boolean' &&
    typeof v.motion === 'boolean' &&
    typeof v.javaPath === 'string' &&
    typeof v.memoryGb === 'number' &&
    v.memoryGb >= 2 &&
    v.memoryGb <= 64
  );
}

/** The default record overlaid with every stored field; unknown fields are kept. */
export function normaliseSettings(v: unknown): Settings {
  return { ...DEFAULT_SETTINGS, ...(v as Record<string, unknown>) } as Settings;
}

export function isServerList(v: unknown): boolean {
  return (
    Array.isArray(v) &&
    v.every(
      (s) => isObject(s) && typeof s.id === 'string' && typeof s.name === 'string' && typeof s.address === 'string',
    )
  );
}

export function isFriendList(v: unknown): boolean {
  return Array.isArray(v) && v.every((f) => isObject(f) && typeof f.id === 'string' && typeof f.username === 'string');
}

export function isPlayTime(v: unknown): boolean {
  return typeof v === 'number' && Number.isFinite(v) && v >= 0;
}

export interface PersistedSpec<T> {
  key: string;
  fallback: T;
  validate: (v: unknown) => boolean;
  normalise?: (v: unknown) => T;
}

export const PERSISTED = {
  settings: { key: SETTINGS_KEY, fallback: DEFAULT_SETTINGS, validate: isValidSettings, normalise: normaliseSettings },
  servers: { key: SERVERS_KEY, fallback: [] as SavedServer[], validate: isServerList },
  friends: { key: FRIENDS_KEY, fallback: [] as Friend[], validate: isFriendList },
  playTime: { key: PLAYTIME_KEY, fallback: 0, validate: isPlayTime },
} satisfies Record<string, PersistedSpec<unknown>>;

type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

function defaultStorage(): StorageLike | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

/** Reads a stored value; any failure (missing, storage error, bad JSON, check failed) gives the default. */
export function loadPersisted<T>(spec: PersistedSpec<T>, storage: StorageLike | null = defaultStorage()): T {
  let text: string | null;
  try {
    text = storage ? storage.getItem(spec.key) : null;
  } catch {
    return spec.fallback;
  }
  if (text === null || text === '') return spec.fallback;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return spec.fallback;
  }
  if (!spec.validate(parsed)) return spec.fallback;
  return spec.normalise ? spec.normalise(parsed) : (parsed as T);
}

/** Writes the whole value at once; a store that refuses is ignored. */
export function writePersisted(key: string, value: unknown, storage: StorageLike | null = defaultStorage()): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or unavailable: the in-memory value stays in force
  }
}

// ---- colours --------------------------------------------------------------------------

export type Rgb = [number, number, number];

const DEFAULT_RGB: Rgb = [14, 165, 233];

export function parseColour(text: string): Rgb {
  let t = String(text ?? '').trim();
  if (t.startsWith('#')) t = t.slice(1);
  if (!/^[0-9a-fA-F]{6}$/.test(t)) return [...DEFAULT_RGB];
  return [parseInt(t.slice(0, 2), 16), parseInt(t.slice(2, 4), 16), parseInt(t.slice(4, 6), 16)];
}

export function formatColour(rgb: Rgb): string {
  return (
    '#' +
    rgb
      .map((c) => Math.min(255, Math.max(0, Math.round(c))).toString(16).padStart(2, '0'))
      .join('')
  );
}

export function lighten(colour: string, f = 0.42): string {
  return formatColour(parseColour(colour).map((x) => x + (255 - x) * f) as Rgb);
}

export function darken(colour: string, f = 0.22): string {
  return formatColour(parseColour(colour).map((x) => x * (1 - f)) as Rgb);
}

export function resolveTheme(theme: string | undefined, prefersLight: boolean): string {
  if (theme === 'system') return prefersLight ? 'light' : 'dark';
  return String(theme);
}

export function accentInUse(accent: string | undefined | null): string {
  return accent ? String(accent).toUpperCase() : '#0EA5E9';
}

export function accentEnd(accent: string | undefined | null): string {
  const a = accentInUse(accent);
  return ACCENT_END[a] ?? darken(a, 0.24);
}

export function accentText(accent: string | undefined | null, resolvedTheme: string): string {
  const a = accentInUse(accent);
  return resolvedTheme === 'light' ? darken(a, 0.18) : lighten(a, 0.42);
}

export interface Appearance {
  theme: string;
  accent: string;
  layoutMode: string;
  compact: boolean;
  motion: boolean;
}

export interface ThemeValues {
  accent: string;
  accentRgb: string;
  accentEnd: string;
  accentText: string;
  theme: string;
  compact: 'true' | 'false';
  colorScheme: 'light' | 'dark';
}

export function themeValues(a: Partial<Appearance>, prefersLight: boolean): ThemeValues {
  const accent = accentInUse(a.accent);
  const resolved = resolveTheme(a.theme, prefersLight);
  return {
    accent,
    accentRgb: parseColour(accent).join(', '),
    accentEnd: accentEnd(accent),
    accentText: accentText(accent, resolved),
    theme: resolved,
    compact: a.compact ? 'true' : 'false',
    colorScheme: resolved === 'light' ? 'light' : 'dark',
  };
}
