// The settings record and the other values kept in the page's local storage, with their
// load-time checks, and the colour derivations of the accent and theme settings.
import { contrast, formatColour, mix, parseColour, readableOn, type Rgb } from './contrast';

export { formatColour, parseColour, type Rgb };

/** The themes the settings offer. */
export type Theme = 'system' | 'light' | 'dark' | 'oled';

/** The navigation layouts: the floating dock or the classic side bar. */
export type LayoutMode = 'modern' | 'classic';

declare const storedOnly: unique symbol;

/**
 * A stored value that is none of those the page offers for its field: the record was written
 * by hand or by another version of the page. Reading keeps it, a save writes it back unchanged,
 * and the page applies it as the field says. Only the stored record's reader makes one: code
 * that chooses a value can only choose an offered one.
 */
export type StoredOnly<Field extends string> = string & { readonly [storedOnly]: Field };

export interface Settings {
  language: string;
  /** An unknown theme becomes the root's `data-theme` as it is; the style sheet gives it the dark look. */
  theme: Theme | StoredOnly<'theme'>;
  /**
   * The record may hold any colour text (a preset in lower case, a colour written by hand): it
   * is applied upper-cased, and the colours derived from it read it as #RRGGBB.
   */
  accent: AccentPreset | StoredOnly<'accent'>;
  /** Anything but the classic layout is the modern one (`layoutModeOf`). */
  layoutMode: LayoutMode | StoredOnly<'layoutMode'>;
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

/** The accents the settings offer. */
export type AccentPreset = (typeof ACCENT_PALETTE)[number];

function isAccentPreset(colour: string): colour is AccentPreset {
  return (ACCENT_PALETTE as readonly string[]).includes(colour);
}

// Each preset's gradient runs to its own end colour.
const ACCENT_END: Record<AccentPreset, string> = {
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

export function lighten(colour: string, f = 0.42): string {
  return formatColour(parseColour(colour).map((x) => x + (255 - x) * f) as Rgb);
}

export function darken(colour: string, f = 0.22): string {
  return formatColour(parseColour(colour).map((x) => x * (1 - f)) as Rgb);
}

/** The layout a stored layout stands for. */
export function layoutModeOf(stored: string | undefined): LayoutMode {
  return stored === 'classic' ? 'classic' : 'modern';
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
  return isAccentPreset(a) ? ACCENT_END[a] : darken(a, 0.24);
}

export function accentText(accent: string | undefined | null, resolvedTheme: string): string {
  const a = accentInUse(accent);
  return resolvedTheme === 'light' ? darken(a, 0.18) : lighten(a, 0.42);
}

// Text on the page must reach 4.5:1 against what lies behind it.
const MIN_TEXT_CONTRAST = 4.5;

// Dark text of each theme family, used on light accents.
export const THEME_INK = { light: '#0f172a', dark: '#0b0d11' };

// The lightest (dark themes) or darkest (light theme) surfaces that accent-coloured text
// is drawn on, including a soft accent tint over them.
function accentTextSurfaces(accent: string, resolvedTheme: string): string[] {
  const base = resolvedTheme === 'light' ? ['#ffffff', '#e8edf4'] : ['#0b0d11', '#1e2330'];
  const tinted = base.map((b) => formatColour(mix(parseColour(b), parseColour(accent), 0.14)));
  return [...base, ...tinted];
}

/** The accent text colour, darkened or lightened further where the plain derivation is unreadable. */
export function readableAccentText(accent: string | undefined | null, resolvedTheme: string): string {
  const a = accentInUse(accent);
  return readableOn(accentText(a, resolvedTheme), accentTextSurfaces(a, resolvedTheme), MIN_TEXT_CONTRAST);
}

/**
 * The label colour on the accent (white where it reaches 4.5:1, else the theme's dark
 * text) and how far a labelled gradient may run towards the end colour while the label
 * stays readable all along it.
 */
export function accentLabel(accent: string, end: string, resolvedTheme: string): { colour: string; end: string } {
  const a = parseColour(accent);
  const b = parseColour(end);
  const white: Rgb = [255, 255, 255];
  const ink = resolvedTheme === 'light' ? THEME_INK.light : THEME_INK.dark;
  const colour = contrast(white, a) >= MIN_TEXT_CONTRAST ? '#ffffff' : ink;
  const label = parseColour(colour);
  let reach = 0;
  for (let t = 0.05; t <= 1.0001; t += 0.05) {
    if (contrast(label, mix(a, b, t)) < MIN_TEXT_CONTRAST) break;
    reach = t;
  }
  return { colour, end: formatColour(mix(a, b, reach)) };
}

/** The look the shell applies: the stored theme and accent as they are, and the layout they stand for. */
export interface Appearance {
  theme: Settings['theme'];
  accent: Settings['accent'];
  layoutMode: LayoutMode;
  compact: boolean;
  motion: boolean;
}

/** What the colour derivations read: any theme and accent text, each applied as it is. */
export interface LookText {
  theme?: string;
  accent?: string | null;
  compact?: boolean;
}

export interface ThemeValues {
  accent: string;
  accentRgb: string;
  accentEnd: string;
  accentText: string;
  onAccent: string;
  accentLabelEnd: string;
  theme: string;
  compact: 'true' | 'false';
  colorScheme: 'light' | 'dark';
}

export function themeValues(a: LookText, prefersLight: boolean): ThemeValues {
  const accent = accentInUse(a.accent);
  const resolved = resolveTheme(a.theme, prefersLight);
  const label = accentLabel(accent, accentEnd(accent), resolved);
  return {
    accent,
    accentRgb: parseColour(accent).join(', '),
    accentEnd: accentEnd(accent),
    accentText: readableAccentText(accent, resolved),
    onAccent: label.colour,
    accentLabelEnd: label.end,
    theme: resolved,
    compact: a.compact ? 'true' : 'false',
    colorScheme: resolved === 'light' ? 'light' : 'dark',
  };
}
