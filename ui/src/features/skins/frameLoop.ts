// When the 3D preview draws. A frame costs the whole window's composition, which a machine
// without a GPU does in software, so the preview draws only what somebody can see:
// - while the model moves (a walk or a run plays), at most `maxFps` frames a second;
// - otherwise one frame after each change (a new skin, a drag or zoom, a new size);
// - never while the page is hidden (the window minimised or out of sight) or the canvas is
//   scrolled out of view; a change made meanwhile is drawn once it is seen again.
import type { SkinAnimation } from './useSkinStudio';

export interface FrameClock {
  now: () => number;
  /** Calls back at the next frame the engine draws. */
  nextFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
  /** Calls back after `ms` milliseconds. */
  after: (ms: number, callback: () => void) => number;
  cancelAfter: (handle: number) => void;
}

export const browserClock: FrameClock = {
  now: () => performance.now(),
  nextFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
  after: (ms, callback) => window.setTimeout(callback, ms),
  cancelAfter: (handle) => window.clearTimeout(handle),
};

/** Seconds of motion one frame may advance at most: a model seen again does not jump. */
export const MAX_STEP_SECONDS = 0.1;

export interface FrameLoop {
  /** Whether the model moves on its own (an animation plays). */
  setMoving: (moving: boolean) => void;
  /** Whether anybody can see the canvas (page visible and canvas on screen). */
  setSeen: (seen: boolean) => void;
  /** Something changed: draw it once. */
  invalidate: () => void;
  stop: () => void;
}

/**
 * Calls `draw(seconds)` with the time the model's motion advances in that frame (0 for a frame
 * drawn only because something changed).
 */
export function createFrameLoop(draw: (seconds: number) => void, maxFps = 30, clock: FrameClock = browserClock): FrameLoop {
  const interval = 1000 / maxFps;
  // The engine's frames come at the display's rate: wake a little before the interval ends and
  // take the first frame from its end on.
  const early = Math.min(12, interval / 2);
  let moving = false;
  let seen = true;
  let dirty = false;
  let stopped = false;
  let frame: number | null = null;
  let wait: number | null = null;
  // when the last frame that advanced the motion was drawn; null until the next one starts it
  let lastMotion: number | null = null;
  let lastDrawn: number | null = null;

  const running = () => !stopped && seen && (moving || dirty);

  const onFrame = () => {
    frame = null;
    if (!running()) return;
    const now = clock.now();
    if (moving && !dirty && lastDrawn !== null && now - lastDrawn < interval - 2) {
      frame = clock.nextFrame(onFrame);
      return;
    }
    lastDrawn = now;
    let step = 0;
    if (moving) {
      step = lastMotion === null ? 0 : Math.min((now - lastMotion) / 1000, MAX_STEP_SECONDS);
      lastMotion = now;
    }
    dirty = false;
    draw(step);
    schedule(moving ? interval - early - (clock.now() - now) : 0);
  };

  // The next frame: at once for a change, after the rest of the interval while moving.
  function schedule(delay: number) {
    if (!running() || frame !== null || wait !== null) return;
    if (delay > 1) {
      wait = clock.after(delay, () => {
        wait = null;
        schedule(0);
      });
      return;
    }
    frame = clock.nextFrame(onFrame);
  }

  function halt() {
    if (frame !== null) clock.cancelFrame(frame);
    if (wait !== null) clock.cancelAfter(wait);
    frame = null;
    wait = null;
    lastMotion = null;
  }

  return {
    setMoving(next) {
      if (next === moving) return;
      moving = next;
      lastMotion = null;
      schedule(0);
    },
    setSeen(next) {
      if (next === seen) return;
      seen = next;
      if (seen) schedule(0);
      else halt();
    },
    invalidate() {
      dirty = true;
      schedule(0);
    },
    stop() {
      stopped = true;
      halt();
    },
  };
}

/** What the loop needs of a viewer's animation. */
export interface ModelAnimation {
  paused: boolean;
}

/**
 * Makes the animation for the user's choice and sets the loop going: the running motion for
 * "run", the walking one otherwise, held still for "idle". The page's reduced-motion setting
 * plays no part: it calms the page's transitions, while the motion here is what the user chose
 * to watch. Answers the animation, for the viewer to take in place of the previous one.
 */
export function playAnimation<W extends ModelAnimation, R extends ModelAnimation>(
  frames: FrameLoop,
  animation: SkinAnimation,
  make: { walk: () => W; run: () => R },
): W | R {
  const next = animation === 'run' ? make.run() : make.walk();
  next.paused = animation === 'idle';
  frames.setMoving(!next.paused);
  frames.invalidate();
  return next;
}
