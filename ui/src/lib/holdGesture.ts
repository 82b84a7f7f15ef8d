// Press and hold to confirm: progress runs from 0 to 1 over the hold time, one step per animation
// frame, and the action runs when it reaches 1. Releasing or leaving earlier cancels the hold,
// which then ends as an ordinary click. Only the primary button starts a hold, so a secondary
// click never deletes anything.

export const HOLD_MS = 800;

export interface FrameClock {
  now(): number;
  request(step: () => void): number;
  cancel(id: number): void;
}

const pageClock: FrameClock = {
  now: () => performance.now(),
  request: (step) => requestAnimationFrame(step),
  cancel: (id) => cancelAnimationFrame(id),
};

export class HoldGesture<Key> {
  private held: Key | null = null;
  private completed: Key | null = null;
  private started = 0;
  private frame: number | null = null;

  constructor(
    private readonly onProgress: (key: Key | null, progress: number) => void,
    private readonly onComplete: (key: Key) => void,
    private readonly clock: FrameClock = pageClock,
    private readonly holdMs = HOLD_MS,
  ) {}

  /** A button went down on `key`'s row; `button` is the MouseEvent's. */
  press(key: Key, button: number): void {
    if (button !== 0) return;
    this.cancel();
    this.completed = null;
    this.held = key;
    this.started = this.clock.now();
    this.onProgress(key, 0);
    this.frame = this.clock.request(() => this.step());
  }

  /** The button went up or the pointer left the row: the hold ends without its action. */
  cancel(): void {
    if (this.frame !== null) this.clock.cancel(this.frame);
    this.frame = null;
    if (this.held === null) return;
    this.held = null;
    this.onProgress(null, 0);
  }

  private step(): void {
    this.frame = null;
    const key = this.held;
    if (key === null) return;
    const progress = Math.min(1, (this.clock.now() - this.started) / this.holdMs);
    if (progress < 1) {
      this.onProgress(key, progress);
      this.frame = this.clock.request(() => this.step());
      return;
    }
    this.held = null;
    this.completed = key;
    this.onProgress(null, 0);
    this.onComplete(key);
  }

  /**
   * True once for the click that follows a completed hold on `key` (the release of that press),
   * which must not open what was just deleted.
   */
  swallowsClick(key: Key): boolean {
    if (this.completed !== key) return false;
    this.completed = null;
    return true;
  }
}

/** The dash offset of the hold ring (radius 8) at a progress from 0 to 1. */
export const RING_LENGTH = 2 * Math.PI * 8;
export function ringOffset(progress: number): number {
  return RING_LENGTH * (1 - progress);
}
