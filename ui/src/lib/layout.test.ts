import { describe, expect, it } from 'vitest';
import { deriveLayout, ResizeDrag } from './layout';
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
    });
    const dragged = deriveLayout({ ...layout, bottom_bar_height: 80, sheet_radius: 20 }, { left: 300 });
    expect(dragged).toMatchObject({ leftWidth: 300, leftOffset: 300, barHeight: 80, sheetRadius: 20, barScale: 1.4 });
    expect(deriveLayout({ ...layout, bottom_bar_height: 20 }).barScale).toBe(0.75);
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
