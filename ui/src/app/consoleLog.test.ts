import { describe, expect, it } from 'vitest';
import type { GameLogPayload } from '../api/types';
import { createConsoleLog } from './consoleLog';

const line = (n: number, level: GameLogPayload['level'] = 'INFO'): GameLogPayload => ({ instanceId: 'a', level, line: `line ${n}` });
const settle = () => new Promise<void>((resolve) => queueMicrotask(resolve));

describe('the console log', () => {
  it('holds the newest lines up to its limit, oldest first, through many bursts', () => {
    const log = createConsoleLog(5);
    for (let n = 0; n < 23; n++) log.add(line(n));
    expect(log.lines().map((l) => l.line)).toEqual(['line 18', 'line 19', 'line 20', 'line 21', 'line 22']);
    log.add(line(23));
    expect(log.lines().map((l) => l.line)).toEqual(['line 19', 'line 20', 'line 21', 'line 22', 'line 23']);
  });

  it('answers the same array until a line comes or the log is cleared', () => {
    const log = createConsoleLog(5);
    log.add(line(1));
    const first = log.lines();
    expect(log.lines()).toBe(first);
    log.add(line(2));
    const second = log.lines();
    expect(second).not.toBe(first);
    expect(first.map((l) => l.line)).toEqual(['line 1']);
    log.clear();
    expect(log.lines()).toEqual([]);
  });

  it('tells its listeners once for lines that arrive together, and nothing after they leave', async () => {
    const log = createConsoleLog(5);
    let heard = 0;
    const stop = log.subscribe(() => heard++);
    for (let n = 0; n < 100; n++) log.add(line(n));
    expect(heard).toBe(0);
    await settle();
    expect(heard).toBe(1);
    log.clear();
    log.clear();
    await settle();
    expect(heard).toBe(2);
    stop();
    log.add(line(1));
    await settle();
    expect(heard).toBe(2);
  });
});
