import { describe, expect, it } from 'vitest';
import { summedWidths } from './textMeasure';
import { COLUMN_BLOCK, MAX_SPAN_PX, WINDOWED_FROM, columnSpan, nextColumns, spanWidth, visibleColumns } from './csvColumns';

const span = (count: number, width = 100) => columnSpan(Array(count).fill(width));

describe('the columns in the page', () => {
  it('draws every column of a table of a few dozen', () => {
    const few = span(WINDOWED_FROM);
    expect(few.windowed).toBe(false);
    expect(visibleColumns(few, 3000, 800)).toEqual([0, WINDOWED_FROM]);
  });

  it.each([
    ['the left edge', 0],
    ['a little way in', 1234],
    ['the middle', 500_000],
    ['the right edge', 10_000 * 100 - 800],
    ['past the right edge (a narrower table)', 5_000_000],
  ])('%s: whole runs of columns hold the viewport and a viewport either side', (_, left) => {
    const wide = span(10_000);
    const width = 800;
    const [from, to] = visibleColumns(wide, left, width);
    expect(from % COLUMN_BLOCK).toBe(0);
    expect(to === wide.drawn || to % COLUMN_BLOCK === 0).toBe(true);
    expect(to).toBeLessThanOrEqual(wide.drawn);
    expect(to - from).toBeLessThan(64);
    const seen = { from: Math.floor(Math.max(0, left - width) / 100), to: Math.min(wide.drawn, Math.ceil((left + 2 * width) / 100)) };
    if (seen.from < wide.drawn) {
      expect(from).toBeLessThanOrEqual(seen.from);
      expect(to).toBeGreaterThanOrEqual(seen.to);
    }
  });

  it('a sideways scroll of a few pixels a frame changes the columns only now and then, each time still holding the viewport', () => {
    const wide = span(10_000, 80);
    let drawn: [number, number] = visibleColumns(wide, 0, 800);
    let changes = 0;
    for (let left = 0; left < 80_000; left += 20) {
      const next = nextColumns(wide, drawn, left, 800);
      if (next.join() !== drawn.join()) changes++;
      drawn = next;
      expect(wide.offsets[drawn[0]]).toBeLessThanOrEqual(left);
      expect(wide.offsets[drawn[1]]).toBeGreaterThanOrEqual(left + 800);
    }
    // The viewport crossed about 1,000 columns: a change every few dozen of them.
    expect(changes).toBeLessThan(80);
    expect(changes).toBeGreaterThan(10);
  });

  it('columns of uneven widths: the run follows the offsets', () => {
    const widths = Array.from({ length: 200 }, (_, c) => (c % 2 ? 324 : 72));
    const uneven = columnSpan(widths);
    expect(uneven.offsets[3]).toBe(72 + 324 + 72);
    const [from, to] = visibleColumns(uneven, 20_000, 600);
    expect(uneven.offsets[from]).toBeLessThanOrEqual(20_000 - 600);
    expect(uneven.offsets[to]).toBeGreaterThanOrEqual(20_000 + 1200);
  });

  it('draws no column past the widest span the engine can lay out', () => {
    const huge = span(200_000, 324);
    expect(huge.drawn).toBe(Math.floor(MAX_SPAN_PX / 324));
    expect(spanWidth(huge)).toBeLessThanOrEqual(MAX_SPAN_PX);
    expect(visibleColumns(huge, 1e9, 800)[1]).toBe(huge.drawn);
    expect(span(100_000, 100).drawn).toBe(100_000);
  });

  it('a table without columns draws none', () => {
    expect(visibleColumns(columnSpan([]), 0, 800)).toEqual([0, 0]);
  });
});

describe('a text measured by its characters', () => {
  it('sums each character measured once, for any text', () => {
    const asked: string[] = [];
    const rough = summedWidths((t) => (asked.push(t), t === 'W' ? 11 : t === 'é' ? 6 : 7));
    expect(rough('Wéa')).toBe(24);
    expect(rough('aWWé')).toBe(35);
    expect(rough('')).toBe(0);
    expect(asked.sort()).toEqual(['W', 'a', 'é']);
  });
});
