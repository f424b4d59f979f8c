// The console's lines, kept outside React state: a game may log thousands of lines a second,
// and only the open console shows them, so a new line re-renders nothing but that console.
// Subscribers hear of every change once, after the lines that arrived together are all in.
import { useSyncExternalStore } from 'react';
import type { GameLogPayload } from '../api/types';

export const MAX_CONSOLE_LINES = 500;

export interface ConsoleLog {
  add: (line: GameLogPayload) => void;
  clear: () => void;
  /** The lines held, oldest first: the same array until they change. */
  lines: () => readonly GameLogPayload[];
  subscribe: (listener: () => void) => () => void;
}

export function createConsoleLog(limit = MAX_CONSOLE_LINES): ConsoleLog {
  // New lines are appended and the oldest dropped in bulk once twice the limit is held.
  let held: GameLogPayload[] = [];
  let snapshot: readonly GameLogPayload[] = [];
  let stale = false;
  let notifying = false;
  const listeners = new Set<() => void>();

  const changed = () => {
    stale = true;
    if (notifying) return;
    notifying = true;
    queueMicrotask(() => {
      notifying = false;
      for (const listener of [...listeners]) listener();
    });
  };

  return {
    add(line) {
      held.push(line);
      if (held.length >= 2 * limit) held = held.slice(-limit);
      changed();
    },
    clear() {
      if (held.length === 0) return;
      held = [];
      changed();
    },
    lines() {
      if (stale) {
        snapshot = held.slice(-limit);
        stale = false;
      }
      return snapshot;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

/** The console's lines, re-rendering the caller when they change. */
export function useConsoleLines(log: ConsoleLog): readonly GameLogPayload[] {
  return useSyncExternalStore(log.subscribe, log.lines);
}
