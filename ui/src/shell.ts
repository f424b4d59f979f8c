// Access to the desktop shell's bridge, which the shell injects into every page of the
// app origin before any page script runs, and the shell facilities the views use
// directly (window operations, file dialogs, the URL opener).

export interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __QUARN_IPC__?: ShellBridge;
    __QUARN_EARLY__?: Record<string, Promise<unknown> | undefined>;
  }
}

// An answer that the page's HTML asked for before this script ran (index.html), taken by the
// first call of its command without arguments.
function takeEarly(command: string, args: Record<string, unknown>): Promise<unknown> | undefined {
  const early = typeof window !== 'undefined' ? window.__QUARN_EARLY__ : undefined;
  const answer = early?.[command];
  if (!answer || Object.keys(args).length > 0) return undefined;
  delete early[command];
  return answer;
}

export const OUTSIDE_SHELL_MESSAGE =
  'Quarn Launcher debe ejecutarse en su ventana de escritorio para usar esta función.';

export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__QUARN_IPC__ != null;
}

function bridge(): ShellBridge {
  const b = typeof window !== 'undefined' ? window.__QUARN_IPC__ : undefined;
  if (!b) throw new Error(OUTSIDE_SHELL_MESSAGE);
  return b;
}

export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (takeEarly(command, args) ?? bridge().invoke(command, args)) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

export function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  try {
    return bridge().listen(event, (p) => handler(p as T));
  } catch (e) {
    return Promise.reject(e);
  }
}

export interface WindowResized {
  width: number;
  height: number;
  maximized: boolean;
}

export const currentWindow = {
  minimize: () => invoke<null>('plugin:window|minimize'),
  toggleMaximize: () => invoke<null>('plugin:window|toggle_maximize'),
  close: () => invoke<null>('plugin:window|close'),
  isMaximized: () => invoke<boolean>('plugin:window|is_maximized'),
  onResized: (handler: (size: WindowResized) => void) => listen<WindowResized>('quarn://window-resized', handler),
};

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The filter of every chooser of a Java executable: Windows' programs, and any file elsewhere. */
export const JAVA_EXECUTABLE_FILTER: FileFilter = { name: 'Ejecutable Java', extensions: ['exe', 'bin', '*'] };

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: FileFilter[];
  defaultPath?: string;
}

export function openFileDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { ...options });
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

export function saveFileDialog(options: SaveDialogOptions): Promise<string | null> {
  return invoke('plugin:dialog|save', { ...options });
}

export function openUrl(url: string): Promise<null> {
  return invoke('plugin:opener|open_url', { url });
}

/** The native open dialog for one file: its path, or null when cancelled. */
export async function pickOneFile(options: Omit<OpenDialogOptions, 'multiple' | 'directory'>): Promise<string | null> {
  const chosen = await openFileDialog({ ...options, multiple: false });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return chosen || null;
}
