// Thin access to the desktop shell's bridge, which the shell injects into every page
// of the app origin before any page script runs.

export interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __QUARN_IPC__?: ShellBridge;
  }
}

export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__QUARN_IPC__ !== undefined;
}

function bridge(): ShellBridge {
  const b = typeof window !== 'undefined' ? window.__QUARN_IPC__ : undefined;
  if (!b) throw new Error('Quarn Launcher debe ejecutarse en su ventana de escritorio.');
  return b;
}

export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(command, args) as Promise<T>;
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
