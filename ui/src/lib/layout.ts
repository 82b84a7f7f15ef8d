// The main view's sizes, derived from the layout settings and the values of a drag under way.

import type { LayoutConfig } from './generated/types';

export const DRAG_THRESHOLD = 4;
export const SIDEBAR_MIN = 160;
export const SIDEBAR_MAX = 400;
export const BAR_MIN = 28;
export const BAR_MAX = 80;
export const HIDDEN_SIDEBAR_GUTTER = 50;

export interface DragValues {
  left?: number;
  right?: number;
  bar?: number;
}

export interface Layout {
  leftWidth: number;
  rightWidth: number;
  barHeight: number;
  sheetRadius: number;
  leftOffset: number;
  rightOffset: number;
  barScale: number;
}

export function deriveLayout(layout: LayoutConfig, drag: DragValues = {}): Layout {
  const leftWidth = drag.left ?? layout.left_sidebar_width;
  const rightWidth = drag.right ?? layout.right_sidebar_width;
  const barHeight = drag.bar ?? layout.bottom_bar_height ?? 36;
  return {
    leftWidth,
    rightWidth,
    barHeight,
    sheetRadius: layout.sheet_radius ?? 10,
    leftOffset: layout.left_sidebar_visible ? leftWidth : HIDDEN_SIDEBAR_GUTTER,
    rightOffset: layout.right_sidebar_visible ? rightWidth : HIDDEN_SIDEBAR_GUTTER,
    barScale: Math.max(0.75, Math.min(1.4, barHeight / 36)),
  };
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export type DragKind = 'left' | 'right' | 'bar';

/** The dragged value after the pointer moved by `delta` from the press; whole pixels. */
export function draggedValue(kind: DragKind, start: number, delta: number): number {
  switch (kind) {
    case 'left':
      return Math.round(clamp(start + delta, SIDEBAR_MIN, SIDEBAR_MAX));
    case 'right':
      return Math.round(clamp(start - delta, SIDEBAR_MIN, SIDEBAR_MAX));
    case 'bar':
      return Math.round(clamp(start - delta, BAR_MIN, BAR_MAX)); // dragging up makes the bar taller
  }
}

/**
 * One press on a resizer: nothing happens until the pointer has moved more than the threshold;
 * from then on every move gives a value, and the release tells whether to store it.
 */
export class ResizeDrag {
  private passed = false;
  private value: number;

  constructor(
    readonly kind: DragKind,
    private readonly startPointer: number,
    private readonly startValue: number,
  ) {
    this.value = startValue;
  }

  /** The value to lay out, or null while the threshold has not been passed. */
  move(pointer: number): number | null {
    const delta = pointer - this.startPointer;
    if (!this.passed && Math.abs(delta) <= DRAG_THRESHOLD) return null;
    this.passed = true;
    this.value = draggedValue(this.kind, this.startValue, delta);
    return this.value;
  }

  /** The value to store on release, or null when the press never passed the threshold. */
  release(): number | null {
    return this.passed ? this.value : null;
  }
}
