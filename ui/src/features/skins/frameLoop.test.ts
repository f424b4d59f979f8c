import { describe, expect, it } from 'vitest';
import { createFrameLoop, MAX_STEP_SECONDS, playAnimation, type FrameClock } from './frameLoop';

// A clock whose frames come every 1000/60 ms and whose timers run as time is moved on.
function fakeClock() {
  let time = 0;
  let frameCount = 0;
  let nextHandle = 1;
  const frames = new Map<number, () => void>();
  const timers = new Map<number, { at: number; callback: () => void }>();
  const clock: FrameClock = {
    now: () => time,
    nextFrame: (callback) => (frames.set(nextHandle, callback), nextHandle++),
    cancelFrame: (handle) => void frames.delete(handle),
    after: (ms, callback) => (timers.set(nextHandle, { at: time + ms, callback }), nextHandle++),
    cancelAfter: (handle) => void timers.delete(handle),
  };
  const runTimers = () => {
    for (const [handle, t] of [...timers]) {
      if (t.at <= time) {
        timers.delete(handle);
        t.callback();
      }
    }
  };
  // Moves the time on by `ms`, running each display frame (60 a second) and each timer due.
  const advance = (ms: number) => {
    const end = time + ms;
    while (((frameCount + 1) * 1000) / 60 <= end) {
      frameCount += 1;
      time = (frameCount * 1000) / 60;
      runTimers();
      const due = [...frames];
      frames.clear();
      for (const [, callback] of due) callback();
    }
    time = end;
    runTimers();
  };
  const pending = () => frames.size + timers.size;
  return { clock, advance, pending };
}

function loop(maxFps = 30) {
  const fake = fakeClock();
  const steps: number[] = [];
  const frames = createFrameLoop((s) => steps.push(s), maxFps, fake.clock);
  return { ...fake, frames, steps };
}

describe('the 3D preview draws', () => {
  it('nothing while nothing moves or changes, and asks the engine for no frame', () => {
    const l = loop();
    l.advance(1000);
    expect(l.steps).toEqual([]);
    expect(l.pending()).toBe(0);
  });

  it('one frame per change while still, without advancing the motion', () => {
    const l = loop();
    l.frames.invalidate();
    l.frames.invalidate();
    l.advance(500);
    expect(l.steps).toEqual([0]);
    expect(l.pending()).toBe(0);
  });

  it('at most the capped rate while the model moves, each frame advancing by the time since the last', () => {
    const l = loop(30);
    l.frames.setMoving(true);
    l.advance(1000);
    expect(l.steps.length).toBeGreaterThanOrEqual(28);
    expect(l.steps.length).toBeLessThanOrEqual(31);
    expect(l.steps[0]).toBe(0);
    const advanced = l.steps.reduce((a, b) => a + b, 0);
    expect(advanced).toBeGreaterThan(0.9);
    expect(advanced).toBeLessThanOrEqual(1);
  });

  it('nothing while unseen; a change made meanwhile is drawn once seen again, and motion resumes without a jump', () => {
    const l = loop();
    l.frames.setMoving(true);
    l.advance(200);
    l.frames.setSeen(false);
    const drawn = l.steps.length;
    l.frames.invalidate();
    l.advance(5000);
    expect(l.steps.length).toBe(drawn);
    expect(l.pending()).toBe(0);
    l.frames.setSeen(true);
    l.advance(100);
    expect(l.steps.length).toBeGreaterThan(drawn);
    expect(l.steps[drawn]).toBe(0);
    expect(Math.max(...l.steps)).toBeLessThanOrEqual(MAX_STEP_SECONDS);
  });

  it('stops for good and stops drawing once the motion stops', () => {
    const l = loop();
    l.frames.setMoving(true);
    l.advance(200);
    l.frames.setMoving(false);
    l.advance(100);
    const drawn = l.steps.length;
    l.advance(1000);
    expect(l.steps.length).toBe(drawn);
    l.frames.stop();
    l.frames.invalidate();
    l.frames.setMoving(true);
    l.advance(1000);
    expect(l.steps.length).toBe(drawn);
    expect(l.pending()).toBe(0);
  });
});

describe('the chosen animation', () => {
  // The studio's choice as the preview plays it, with the page's motion setting nowhere in
  // the way: a walk or a run moves the model whether or not the page reduces motion.
  const cases = [
    { animation: 'walk', made: 'walk', moves: true },
    { animation: 'run', made: 'run', moves: true },
    { animation: 'idle', made: 'walk', moves: false },
  ] as const;
  for (const { animation, made, moves } of cases) {
    it(`"${animation}" ${moves ? 'moves the model at the capped rate' : 'holds the walking pose still'}`, () => {
      const l = loop(30);
      const playing = playAnimation(l.frames, animation, { walk: () => ({ kind: 'walk', paused: true }), run: () => ({ kind: 'run', paused: true }) });
      l.advance(1000);
      expect(playing).toEqual({ kind: made, paused: !moves });
      if (moves) {
        expect(l.steps.length).toBeGreaterThanOrEqual(28);
        expect(l.steps.length).toBeLessThanOrEqual(31);
        expect(l.steps.reduce((a, b) => a + b, 0)).toBeGreaterThan(0.9);
      } else {
        expect(l.steps).toEqual([0]);
        expect(l.pending()).toBe(0);
      }
    });
  }
});
