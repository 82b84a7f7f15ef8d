// When the open document is read again after changes on disk. A file being written sends change
// after change; each reload reads and draws the whole document, so reloading per change is
// unbounded work. Changes are let settle instead: the reload starts once none has come for
// `settleMs`, and at the latest `maxWaitMs` after the first change it serves, so a file that
// never stops changing is still shown about once a `maxWaitMs`. One reload is asked for at a
// time, and never sooner than `maxWaitMs` after the one before. A change that comes while one is under way makes its answer stale: that answer gives way
// to the reload that follows (the newest content wins), unless the reader has already waited
// `maxWaitMs` since content last came in, when it is shown on the way.

export interface ReloadTimers {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realTimers: ReloadTimers = {
  now: () => performance.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Reads the document again; `stale` says, as the answer comes, whether to drop it. Resolves with whether it was shown. */
export type Reload = (stale: () => boolean) => Promise<boolean>;

export const SETTLE_MS = 300;
export const MAX_WAIT_MS = 1000;

export class DocumentReloads {
  #timer: unknown = null;
  #firstPending: number | null = null; // the first change not yet served by a reload asked for
  #inFlight = false;
  #changedDuring = false;
  #lastShown: number;
  #lastStart = -Infinity;

  constructor(
    private readonly reload: Reload,
    private readonly settleMs = SETTLE_MS,
    private readonly maxWaitMs = MAX_WAIT_MS,
    private readonly timers: ReloadTimers = realTimers,
  ) {
    this.#lastShown = timers.now();
  }

  /** The open document changed on disk. */
  changed(): void {
    const now = this.timers.now();
    this.#firstPending ??= now;
    if (this.#inFlight) this.#changedDuring = true;
    if (this.#timer !== null) this.timers.clearTimeout(this.#timer);
    const wait = Math.max(0, Math.min(this.settleMs, this.#firstPending + this.maxWaitMs - now));
    this.#timer = this.timers.setTimeout(() => this.#settled(), wait);
  }

  /** Another document became current (or none): what was pending for the last one is dropped. */
  cancel(): void {
    if (this.#timer !== null) this.timers.clearTimeout(this.#timer);
    this.#timer = null;
    this.#firstPending = null;
    this.#changedDuring = false;
    this.#lastShown = this.timers.now();
  }

  /** Whether a reload is waiting for changes to settle or under way. */
  get busy(): boolean {
    return this.#timer !== null || this.#inFlight;
  }

  #settled(): void {
    this.#timer = null;
    this.#startWhenDue();
  }

  // One reload at a time, and a reload starts no sooner than `maxWaitMs` after the one before.
  #startWhenDue(): void {
    if (this.#inFlight) return; // started as soon as the one under way answers
    const wait = this.#lastStart + this.maxWaitMs - this.timers.now();
    if (wait > 0) this.#timer = this.timers.setTimeout(() => this.#settled(), wait);
    else void this.#start();
  }

  async #start(): Promise<void> {
    this.#lastStart = this.timers.now();
    this.#firstPending = null;
    this.#inFlight = true;
    this.#changedDuring = false;
    const stale = () => this.#changedDuring && this.timers.now() - this.#lastShown < this.maxWaitMs;
    let shown = false;
    try {
      shown = await this.reload(stale);
    } finally {
      this.#inFlight = false;
    }
    if (shown) this.#lastShown = this.timers.now();
    // A change came meanwhile and its wait is over: the next reload starts when it may.
    if (this.#firstPending !== null && this.#timer === null) this.#startWhenDue();
  }
}
