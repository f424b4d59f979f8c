// The console's lines, kept outside React state: a game may log thousands of lines a second,
// and only the open console shows them, so a new line re-renders nothing but that console.
// Subscribers hear of the lines at most once an animation frame, however many batches of them
// came meanwhile: the page draws no more often than that anyway.
import { useSyncExternalStore } from 'react';
import type { GameLogPayload } from '../api/types';

export const MAX_CONSOLE_LINES = 500;

export interface ConsoleLog {
  add: (line: GameLogPayload) => void;
  clear: () => void;
  /** The lines held, oldest first: the same array until they change. */
  lines: () => readonly GameLogPayload[];
  /** The number of the first of `lines()` among all lines ever added: line `first() + i` keeps its number while it is held. */
  first: () => number;
  subscribe: (listener: () => void) => () => void;
}

/** Runs `run` once before the next frame is drawn (on a timer where the page draws no frames). */
export type FrameScheduler = (run: () => void) => void;

const nextFrame: FrameScheduler = (run) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(run);
  else setTimeout(run, 16);
};

export function createConsoleLog(limit = MAX_CONSOLE_LINES, schedule: FrameScheduler = nextFrame): ConsoleLog {
  // New lines are appended and the oldest dropped in bulk once twice the limit is held.
  let held: GameLogPayload[] = [];
  let added = 0;
  let snapshot: readonly GameLogPayload[] = [];
  let snapshotFirst = 0;
  let stale = false;
  let notifying = false;
  const listeners = new Set<() => void>();

  const changed = () => {
    stale = true;
    if (notifying || listeners.size === 0) return;
    notifying = true;
    schedule(() => {
      notifying = false;
      for (const listener of [...listeners]) listener();
    });
  };
  const refresh = () => {
    if (!stale) return;
    snapshot = held.length > limit ? held.slice(-limit) : held.slice();
    snapshotFirst = added - snapshot.length;
    stale = false;
  };

  return {
    add(line) {
      held.push(line);
      added++;
      if (held.length >= 2 * limit) held = held.slice(-limit);
      changed();
    },
    clear() {
      if (held.length === 0) return;
      held = [];
      changed();
    },
    lines() {
      refresh();
      return snapshot;
    },
    first() {
      refresh();
      return snapshotFirst;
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
