import { describe, expect, it } from 'vitest';
import { HoldGesture, RING_LENGTH, ringOffset, type FrameClock } from './holdGesture';

// A clock whose frames run when the test says so.
function manualClock() {
  let time = 0;
  let next = 1;
  const pending = new Map<number, () => void>();
  const clock: FrameClock = {
    now: () => time,
    request: (step) => {
      pending.set(next, step);
      return next++;
    },
    cancel: (id) => void pending.delete(id),
  };
  return {
    clock,
    frameAt(ms: number) {
      time = ms;
      const steps = [...pending.values()];
      pending.clear();
      steps.forEach((step) => step());
    },
    pending: () => pending.size,
  };
}

function gesture() {
  const frames = manualClock();
  const progress: [string | null, number][] = [];
  const done: string[] = [];
  const hold = new HoldGesture<string>((key, value) => progress.push([key, value]), (key) => done.push(key), frames.clock);
  return { frames, progress, done, hold };
}

describe('hold to delete', () => {
  it('completes after 800 ms, once, with the progress growing to it; the click of that release is swallowed', () => {
    const { frames, progress, done, hold } = gesture();
    hold.press('p1', 0);
    frames.frameAt(200);
    frames.frameAt(400);
    frames.frameAt(799);
    expect(done).toEqual([]);
    frames.frameAt(800);
    expect(done).toEqual(['p1']);
    expect(progress.map(([, v]) => v)).toEqual([0, 0.25, 0.5, 799 / 800, 0]);
    expect(frames.pending()).toBe(0);
    expect(hold.swallowsClick('p1')).toBe(true);
    expect(hold.swallowsClick('p1')).toBe(false);
  });

  it('released or left at 500 ms it ends as a click: no deletion, progress back to 0, no frame left', () => {
    const { frames, progress, done, hold } = gesture();
    hold.press('p1', 0);
    frames.frameAt(500);
    hold.cancel();
    expect(progress.at(-1)).toEqual([null, 0]);
    expect(frames.pending()).toBe(0);
    frames.frameAt(900);
    expect(done).toEqual([]);
    expect(hold.swallowsClick('p1')).toBe(false);
  });

  it('only the primary button holds', () => {
    const { frames, done, hold } = gesture();
    hold.press('p1', 2);
    hold.press('p1', 1);
    frames.frameAt(1000);
    expect(done).toEqual([]);
    expect(frames.pending()).toBe(0);
  });

  it('the ring closes from the top as the hold completes', () => {
    expect(ringOffset(0)).toBeCloseTo(RING_LENGTH);
    expect(ringOffset(0.5)).toBeCloseTo(Math.PI * 8);
    expect(ringOffset(1)).toBe(0);
  });
});
