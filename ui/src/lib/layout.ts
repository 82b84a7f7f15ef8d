// The main view's sizes, derived from the layout settings and the values of a drag under way.

import type { LayoutConfig } from './generated/types';
import { drawnSetting, SETTING_RANGES } from './settings';

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export const DRAG_THRESHOLD = 4;
export const SIDEBAR_MIN = SETTING_RANGES.left_sidebar_width.min;
export const SIDEBAR_MAX = SETTING_RANGES.left_sidebar_width.max;
export const BAR_MIN = SETTING_RANGES.bottom_bar_height.min;
export const BAR_MAX = SETTING_RANGES.bottom_bar_height.max;
export const HIDDEN_SIDEBAR_GUTTER = 50;
/** The narrowest the sheet is drawn while a sidebar could give way: a short line of text. */
export const SHEET_MIN_WIDTH = 360;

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
  /** Whether each sidebar is drawn: asked for in the settings, and room for it beside the sheet. */
  leftShown: boolean;
  rightShown: boolean;
  /** The widest a drag may make each sidebar now, with the sheet kept at its narrowest. */
  leftMax: number;
  rightMax: number;
}

interface Sides {
  left: number | null; // the sidebar's width, null when it is not drawn
  right: number | null;
}

const roomTaken = (sides: Sides) => (sides.left ?? HIDDEN_SIDEBAR_GUTTER) + (sides.right ?? HIDDEN_SIDEBAR_GUTTER);

/** The sidebars narrowed, the right one first, until they leave `room`; null when even their narrowest do not. */
function narrowed(sides: Sides, room: number): Sides | null {
  let excess = roomTaken(sides) - room;
  const next = { ...sides };
  for (const side of ['right', 'left'] as const) {
    const width = next[side];
    if (excess <= 0 || width === null) continue;
    const cut = Math.min(excess, width - SIDEBAR_MIN);
    next[side] = width - cut;
    excess -= cut;
  }
  return excess <= 0 ? next : null;
}

/**
 * Which sidebars are drawn, and how wide, in a window `windowWidth` wide: the sheet keeps
 * SHEET_MIN_WIDTH, so the sidebars give way before it does. They narrow first (the right one
 * first, down to their minimum); when that is not enough the right sidebar gives way (it is drawn
 * as its gutter), then the left one.
 */
export function fitSidebars(wanted: Sides, windowWidth: number): Sides {
  const room = windowWidth - SHEET_MIN_WIDTH;
  const tries: Sides[] = [wanted, { ...wanted, right: null }, { ...wanted, left: null }, { left: null, right: null }];
  for (const sides of tries) {
    const fitted = narrowed(sides, room);
    if (fitted) return fitted;
  }
  return { left: null, right: null };
}

/**
 * The sizes the main view draws: the settings' values within their ranges (or a drag's value),
 * fitted to the window's width.
 */
export function deriveLayout(layout: LayoutConfig, drag: DragValues = {}, windowWidth = Infinity): Layout {
  const leftWidth = drawnSetting('left_sidebar_width', drag.left ?? layout.left_sidebar_width);
  const rightWidth = drawnSetting('right_sidebar_width', drag.right ?? layout.right_sidebar_width);
  const barHeight = drawnSetting('bottom_bar_height', drag.bar ?? layout.bottom_bar_height);
  const fitted = fitSidebars(
    { left: layout.left_sidebar_visible ? leftWidth : null, right: layout.right_sidebar_visible ? rightWidth : null },
    windowWidth,
  );
  const room = windowWidth - SHEET_MIN_WIDTH;
  const widest = (other: number | null) => clamp(room - (other ?? HIDDEN_SIDEBAR_GUTTER), SIDEBAR_MIN, SIDEBAR_MAX);
  return {
    leftWidth: fitted.left ?? leftWidth,
    rightWidth: fitted.right ?? rightWidth,
    barHeight,
    sheetRadius: drawnSetting('sheet_radius', layout.sheet_radius),
    leftOffset: fitted.left ?? HIDDEN_SIDEBAR_GUTTER,
    rightOffset: fitted.right ?? HIDDEN_SIDEBAR_GUTTER,
    barScale: Math.max(0.75, Math.min(1.4, barHeight / 36)),
    leftShown: fitted.left !== null,
    rightShown: fitted.right !== null,
    leftMax: widest(fitted.right),
    rightMax: widest(fitted.left),
  };
}

export type SidebarFlag = 'left_sidebar_visible' | 'right_sidebar_visible';

/**
 * What showing or hiding one sidebar changes in the layout, in a window `windowWidth` wide: a
 * drawn sidebar is hidden; one not drawn is asked for, and when the other sidebar then takes the
 * room it needs, the other is hidden to make it. In a window with no room for it at all, the
 * stored choice is simply turned over.
 */
export function sidebarToggled(layout: LayoutConfig, flag: SidebarFlag, windowWidth = Infinity): Partial<LayoutConfig> {
  const shown = (l: LayoutConfig) => {
    const drawn = deriveLayout(l, {}, windowWidth);
    return flag === 'left_sidebar_visible' ? drawn.leftShown : drawn.rightShown;
  };
  if (shown(layout)) return { [flag]: false };
  const asked = { ...layout, [flag]: true };
  const other: SidebarFlag = flag === 'left_sidebar_visible' ? 'right_sidebar_visible' : 'left_sidebar_visible';
  // Too narrow a window (onboarding's) draws it in no case: the choice is kept for a wider one.
  if (!shown({ ...asked, [other]: false })) return { [flag]: !layout[flag] };
  if (shown(asked)) return { [flag]: true };
  return { [flag]: true, [other]: false };
}

export type DragKind = 'left' | 'right' | 'bar';

/**
 * The dragged value after the pointer moved by `delta` from the press, at most `widest` for a
 * sidebar; whole pixels.
 */
export function draggedValue(kind: DragKind, start: number, delta: number, widest: number = SIDEBAR_MAX): number {
  const max = Math.max(SIDEBAR_MIN, Math.min(SIDEBAR_MAX, widest));
  switch (kind) {
    case 'left':
      return Math.round(clamp(start + delta, SIDEBAR_MIN, max));
    case 'right':
      return Math.round(clamp(start - delta, SIDEBAR_MIN, max));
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
    private readonly widest: number = SIDEBAR_MAX,
  ) {
    this.value = startValue;
  }

  /** The value to lay out, or null while the threshold has not been passed. */
  move(pointer: number): number | null {
    const delta = pointer - this.startPointer;
    if (!this.passed && Math.abs(delta) <= DRAG_THRESHOLD) return null;
    this.passed = true;
    this.value = draggedValue(this.kind, this.startValue, delta, this.widest);
    return this.value;
  }

  /** The value to store on release, or null when the press never passed the threshold. */
  release(): number | null {
    return this.passed ? this.value : null;
  }
}
