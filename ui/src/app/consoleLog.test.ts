import { describe, expect, it } from 'vitest';
import type { GameLogPayload } from '../api/types';
import { createConsoleLog } from './consoleLog';

const line = (n: number, level: GameLogPayload['level'] = 'INFO'): GameLogPayload => ({ instanceId: 'a', level, line: `line ${n}` });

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

  it('tells its listeners at most once a frame, however many batches came, and nothing after they leave', () => {
    const frames: (() => void)[] = [];
    const drawFrame = () => frames.splice(0).forEach((run) => run());
    const log = createConsoleLog(5, (run) => frames.push(run));
    let heard = 0;
    const stop = log.subscribe(() => heard++);
    for (let batch = 0; batch < 20; batch++) for (let n = 0; n < 100; n++) log.add(line(n));
    expect(heard).toBe(0);
    drawFrame();
    expect(heard).toBe(1);
    drawFrame();
    expect(heard).toBe(1);
    log.clear();
    log.clear();
    drawFrame();
    expect(heard).toBe(2);
    stop();
    log.add(line(1));
    drawFrame();
    expect(heard).toBe(2);
  });

  it('numbers each line for as long as it is held, across drops and clears', () => {
    const log = createConsoleLog(500, () => {});
    for (let n = 0; n < 5000; n++) log.add(line(n));
    // the newest 500 of a flood, whole and in order, numbered from where they came
    expect(log.lines().map((l) => l.line)).toEqual(Array.from({ length: 500 }, (_, i) => `line ${4500 + i}`));
    expect(log.first()).toBe(4500);
    log.add(line(5000));
    expect(log.first()).toBe(4501);
    expect(log.lines()[499].line).toBe('line 5000');
    log.clear();
    log.add(line(1));
    expect(log.first()).toBe(5001);
  });
});
