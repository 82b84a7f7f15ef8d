import { describe, expect, it } from 'vitest';
import { deriveLayout, ResizeDrag, sidebarToggled, SHEET_MIN_WIDTH } from './layout';
import type { LayoutConfig } from './generated/types';

const layout: LayoutConfig = {
  left_sidebar_width: 240,
  right_sidebar_width: 260,
  island_position: 'Bottom',
  left_sidebar_visible: true,
  right_sidebar_visible: false,
};

describe('layout', () => {
  it('derives sizes from the settings, a drag and the defaults', () => {
    expect(deriveLayout(layout)).toEqual({
      leftWidth: 240,
      rightWidth: 260,
      barHeight: 36,
      sheetRadius: 10,
      leftOffset: 240,
      rightOffset: 50,
      barScale: 1,
      leftShown: true,
      rightShown: false,
      leftMax: 400,
      rightMax: 400,
    });
    const dragged = deriveLayout({ ...layout, bottom_bar_height: 80, sheet_radius: 20 }, { left: 300 });
    expect(dragged).toMatchObject({ leftWidth: 300, leftOffset: 300, barHeight: 80, sheetRadius: 20, barScale: 1.4 });
  });

  it.each([
    // a value from the settings file, as drawn: within its range, a default when no number
    [{ left_sidebar_width: 5000 }, { leftWidth: 400, leftOffset: 400 }],
    [{ left_sidebar_width: -3 }, { leftWidth: 160 }],
    [{ right_sidebar_visible: true, right_sidebar_width: Number.NaN }, { rightWidth: 260, rightOffset: 260 }],
    [{ bottom_bar_height: 5 }, { barHeight: 28, barScale: 28 / 36 }],
    [{ bottom_bar_height: 900 }, { barHeight: 80 }],
    [{ sheet_radius: 0 }, { sheetRadius: 7 }],
    [{ sheet_radius: 'big' as unknown as number }, { sheetRadius: 10 }],
  ])('draws %j as %j', (stored, drawn) => {
    expect(deriveLayout({ ...layout, ...stored })).toMatchObject(drawn);
  });

  const both = { ...layout, right_sidebar_visible: true };
  it.each([
    // window width, what is drawn: the sheet keeps its width, the sidebars give way first
    [1400, { leftOffset: 240, rightOffset: 260, leftShown: true, rightShown: true }],
    [SHEET_MIN_WIDTH + 320, { leftOffset: 160, rightOffset: 160, leftShown: true, rightShown: true }],
    [SHEET_MIN_WIDTH + 319, { leftOffset: 240, rightOffset: 50, leftShown: true, rightShown: false }],
    [683, { leftOffset: 163, rightOffset: 160, leftShown: true, rightShown: true }], // the right one narrows first
    [SHEET_MIN_WIDTH + 210, { leftOffset: 160, rightOffset: 50, leftShown: true }],
    [SHEET_MIN_WIDTH + 209, { leftOffset: 50, rightOffset: 50, leftShown: false, rightShown: false }],
    [500, { leftOffset: 50, rightOffset: 50, leftShown: false, rightShown: false }],
  ])('a window %i px wide draws %j', (width, drawn) => {
    const fitted = deriveLayout(both, {}, width);
    expect(fitted).toMatchObject(drawn);
    if (width >= SHEET_MIN_WIDTH + 100) expect(width - fitted.leftOffset - fitted.rightOffset).toBeGreaterThanOrEqual(SHEET_MIN_WIDTH);
  });

  it.each([
    // layout, sidebar toggled, window width, the change stored
    [layout, 'left_sidebar_visible', 1400, { left_sidebar_visible: false }],
    [layout, 'right_sidebar_visible', 1400, { right_sidebar_visible: true }],
    // no room for both: showing the right one hides the left one to make it
    [layout, 'right_sidebar_visible', 683, { right_sidebar_visible: true }],
    [layout, 'right_sidebar_visible', 600, { right_sidebar_visible: true, left_sidebar_visible: false }],
    // asked for but not drawn (no room): the toggle shows it, not hides it
    [both, 'right_sidebar_visible', 600, { right_sidebar_visible: true, left_sidebar_visible: false }],
    // no room even alone (onboarding's window): the stored choice is turned over
    [layout, 'right_sidebar_visible', 500, { right_sidebar_visible: true }],
    [layout, 'left_sidebar_visible', 500, { left_sidebar_visible: false }],
    [both, 'right_sidebar_visible', 500, { right_sidebar_visible: false }],
  ] as const)('%j toggling %s at %i stores %j', (start, flag, width, change) => {
    expect(sidebarToggled(start, flag, width)).toEqual(change);
  });

  it.each([
    // kind, start value, pointer moves, shown while dragging, stored on release
    ['left', 240, [3, -4], [null, null], null],
    ['left', 240, [5], [245], 245],
    ['left', 240, [500], [400], 400],
    ['left', 240, [-500], [160], 160],
    ['left', 240, [10, 2], [250, 242], 242], // once past the threshold, small moves count
    ['right', 260, [20], [240], 240],
    ['bar', 36, [-20], [56], 56], // dragging up makes the bar taller
    ['bar', 36, [100], [28], 28],
    ['left', 240, [5.6], [246], 246], // fractional pointers give whole pixels
  ] as const)('%s from %i moved by %j', (kind, start, moves, shown, stored) => {
    const drag = new ResizeDrag(kind, 1000, start);
    expect(moves.map((d) => drag.move(1000 + d))).toEqual(shown);
    expect(drag.release()).toBe(stored);
  });
});
