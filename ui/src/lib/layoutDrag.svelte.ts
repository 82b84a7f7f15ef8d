// A drag of a sidebar's resizer or of the bottom bar's handle, as the main view lays it out: the
// dragged value overrides the settings while the pointer moves (once past the threshold), and the
// settings learn it once, on release.

import { ResizeDrag, type DragKind, type DragValues } from './layout';
import { followWindowPointer } from './windowPointer';

export const STORED_AS = { left: 'left_sidebar_width', right: 'right_sidebar_width', bar: 'bottom_bar_height' } as const;

type Follow = (onMove: (event: MouseEvent) => void, onRelease: (event: MouseEvent) => void) => () => void;

export class LayoutDrag {
  /** The values laid out in place of the settings while a drag is under way. */
  values = $state<DragValues>({});
  /** Past the threshold: the sheet and title drop their slide transitions meanwhile. */
  resizing = $state(false);

  #stop: (() => void) | null = null;

  constructor(
    private readonly store: (kind: DragKind, value: number) => void,
    private readonly follow: Follow = followWindowPointer,
  ) {}

  /** A press on the handle of `kind`, whose value stood at `start` and may grow to `widest`. */
  start(kind: DragKind, event: MouseEvent, start: number, widest?: number): void {
    event.preventDefault();
    this.cancel();
    const along = (e: MouseEvent) => (kind === 'bar' ? e.clientY : e.clientX);
    const tracker = new ResizeDrag(kind, along(event), start, widest);
    this.#stop = this.follow(
      (e) => {
        const value = tracker.move(along(e));
        if (value === null) return;
        this.resizing = true;
        this.values = { ...this.values, [kind]: value };
      },
      () => {
        this.#stop = null;
        this.resizing = false;
        const value = tracker.release();
        if (value !== null) this.store(kind, value);
        this.values = {};
      },
    );
  }

  /** Stops following the pointer (the view goes away mid-drag); nothing is stored. */
  cancel(): void {
    this.#stop?.();
    this.#stop = null;
  }
}
