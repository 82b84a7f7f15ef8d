// Growing the window to a size with an animation, one size request per animation frame.

import { appWindow } from './bridge';

export interface WindowControl {
  innerSize(): Promise<{ width: number; height: number }>; // physical pixels
  scaleFactor(): Promise<number>;
  setSize(size: { width: number; height: number }): Promise<void>; // logical pixels
  center(): Promise<void>;
}

export interface FrameClock {
  now(): number;
  nextFrame(callback: () => void): void;
}

// The page's own window through its framework bindings.
const windowOfThePage: WindowControl = {
  innerSize: () => appWindow.innerSize(),
  scaleFactor: () => appWindow.scaleFactor(),
  setSize: ({ width, height }) => appWindow.setSize(width, height),
  center: () => appWindow.center(),
};

const browserClock: FrameClock = {
  now: () => performance.now(),
  nextFrame: (callback) => requestAnimationFrame(() => callback()),
};

export function easeInOutCubic(t: number): number {
  return t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) ** 3 / 2;
}

/**
 * Resizes the window to width × height logical pixels over `duration` ms and centres it; does
 * nothing when it is within 5 px of that size already, and ends quietly when the window cannot
 * be reached.
 */
export async function animateWindowSize(
  width: number,
  height: number,
  duration = 450,
  control: WindowControl = windowOfThePage,
  clock: FrameClock = browserClock,
): Promise<void> {
  let w0: number;
  let h0: number;
  try {
    const [inner, scale] = await Promise.all([control.innerSize(), control.scaleFactor()]);
    const factor = scale > 0 ? scale : 1;
    w0 = inner.width / factor;
    h0 = inner.height / factor;
  } catch {
    return;
  }
  if (Math.abs(w0 - width) < 5 && Math.abs(h0 - height) < 5) return;
  const start = clock.now();
  await new Promise<void>((resolve) => {
    const frame = () => {
      const t = duration > 0 ? Math.min((clock.now() - start) / duration, 1) : 1;
      const e = easeInOutCubic(t);
      const size = { width: Math.round(w0 + (width - w0) * e), height: Math.round(h0 + (height - h0) * e) };
      const sized = control.setSize(size).catch(() => {});
      if (t < 1) {
        clock.nextFrame(frame);
        return;
      }
      // The window is centred for the size it ends at: only once that size has been asked for.
      void sized.then(() => control.center().catch(() => {})).finally(resolve);
    };
    clock.nextFrame(frame);
  });
}
