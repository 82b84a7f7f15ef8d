import { describe, expect, it } from 'vitest';
import { animateWindowSize, easeInOutCubic, type FrameClock, type WindowControl } from './windowSize';

// A window whose calls are recorded and a clock that advances 16 ms per frame.
function fakeWindow(width: number, height: number, scale = 1, failing = false) {
  const calls: string[] = [];
  const control: WindowControl = {
    innerSize: async () => {
      if (failing) throw new Error('no window');
      return { width: width * scale, height: height * scale };
    },
    scaleFactor: async () => scale,
    setSize: async (size) => void calls.push(`size ${size.width}x${size.height}`),
    center: async () => void calls.push('center'),
  };
  let time = 0;
  const clock: FrameClock = {
    now: () => time,
    nextFrame: (callback) => setTimeout(() => ((time += 16), callback()), 0),
  };
  return { control, clock, calls };
}

describe('window size animation', () => {
  it.each([
    [1198, 803, 1],
    [1200, 800, 2],
  ])('a window at %ix%i (scale %i) is neither resized nor centred', async (w, h, scale) => {
    const { control, clock, calls } = fakeWindow(w, h, scale);
    await animateWindowSize(1200, 800, 500, control, clock);
    expect(calls).toEqual([]);
  });

  it('grows over the duration and ends centred at the exact size', async () => {
    const { control, clock, calls } = fakeWindow(1000, 700);
    await animateWindowSize(1200, 800, 500, control, clock);
    expect(calls.slice(-2)).toEqual(['size 1200x800', 'center']);
    expect(calls.length).toBe(32 + 1); // a frame every 16 ms until 512 ms, then the centring
    const widths = calls.slice(0, -1).map((c) => Number(/size (\d+)/.exec(c)?.[1]));
    expect(widths).toEqual([...widths].sort((a, b) => a - b));
  });

  it('centres only once the last size has been asked for, whatever the earlier frames do', async () => {
    const { control, clock, calls } = fakeWindow(1000, 700);
    const asked: (() => void)[] = [];
    control.setSize = (size) =>
      new Promise((resolve) =>
        asked.push(() => {
          calls.push(`size ${size.width}x${size.height}`);
          resolve();
        }),
      );
    const done = animateWindowSize(1200, 800, 100, control, clock);
    while (asked.length < 7) await new Promise((resolve) => setTimeout(resolve, 1));
    expect(calls).toEqual([]); // every frame sent, none answered: no centring yet
    asked.at(-1)!();
    await done;
    expect(calls).toEqual(['size 1200x800', 'center']);
  });

  it('starts from the logical size on a scaled display', async () => {
    const { control, clock, calls } = fakeWindow(800, 600, 1.5);
    await animateWindowSize(1200, 800, 500, control, clock);
    expect(calls[0]).toBe('size 800x600'); // the first frame is at t = 0.032
    expect(calls.at(-2)).toBe('size 1200x800');
  });

  it('ends quietly without a window', async () => {
    const { control, clock, calls } = fakeWindow(800, 600, 1, true);
    await expect(animateWindowSize(1200, 800, 500, control, clock)).resolves.toBeUndefined();
    expect(calls).toEqual([]);
  });

  it.each([
    [0, 0],
    [0.25, 0.0625],
    [0.5, 0.5],
    [0.75, 0.9375],
    [1, 1],
  ])('eases %f to %f', (t, e) => expect(easeInOutCubic(t)).toBeCloseTo(e));
});
