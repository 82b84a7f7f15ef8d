import { describe, expect, it } from 'vitest';
import { CELL_PADDING, MAX_COLUMN, MIN_COLUMN, ROW_BLOCK, ROW_OVERSCAN, columnCount, columnWidths, visibleBlocks } from './csvLayout';

describe('the rows in the page', () => {
  const ROW = 30;
  const HEIGHT = 600;
  const rowsOf = (blocks: number[], count: number) =>
    blocks.length === 0 ? { first: 0, last: 0 } : { first: blocks[0] * ROW_BLOCK, last: Math.min(count, (blocks[blocks.length - 1] + 1) * ROW_BLOCK) };
  it.each([
    ['the top', 0, 5000],
    ['a little way down', 1234, 5000],
    ['the middle', 75_000, 5000],
    ['the end', 5000 * ROW - HEIGHT, 5000],
    ['above the table (the sheet shows what comes before it)', -400, 5000],
    ['fewer rows than a screen', 0, 3],
    ['no rows', 0, 0],
    ['past the end (a shrunk table)', 200_000, 100],
  ])('%s: consecutive blocks hold the viewport and the rows either side', (_, top, count) => {
    const blocks = visibleBlocks(top, HEIGHT, ROW, count);
    blocks.forEach((block, i) => i > 0 && expect(block).toBe(blocks[i - 1] + 1));
    const { first, last } = rowsOf(blocks, count);
    expect(last).toBeLessThanOrEqual(count);
    const shown = { from: Math.max(0, Math.floor(top / ROW)), to: Math.min(count, Math.ceil((top + HEIGHT) / ROW)) };
    if (shown.from < count && shown.to > 0) {
      expect(first).toBeLessThanOrEqual(Math.max(0, shown.from - ROW_OVERSCAN));
      expect(last).toBeGreaterThanOrEqual(Math.min(count, shown.to + ROW_OVERSCAN));
    }
  });

  it('a scroll of a few rows a frame changes the blocks only every few frames', () => {
    let changes = 0;
    let previous = visibleBlocks(0, HEIGHT, ROW, 5000).join();
    for (let frame = 1; frame <= 300; frame++) {
      const now = visibleBlocks(frame * 100, HEIGHT, ROW, 5000).join();
      if (now !== previous) changes++;
      previous = now;
    }
    expect(changes).toBeLessThanOrEqual(300 / 4);
  });
});

describe('column widths', () => {
  // One pixel a character for cells, two for headers: the widths read straight off the lengths.
  const measure = { header: (text: string) => text.length * 2, cell: (text: string) => text.length };
  const text = (n: number) => 'x'.repeat(n);

  it.each([
    ['the widest cell sets the width', ['id'], [[text(90)], [text(120)], [text(70)]], [120 + CELL_PADDING]],
    ['a long header sets it', [text(80)], [['1'], ['2']], [160 + CELL_PADDING]],
    ['a narrow column keeps the least width', ['a'], [['1']], [MIN_COLUMN + CELL_PADDING]],
    ['a long cell is cut at the most', ['a'], [[text(5000)]], [MAX_COLUMN + CELL_PADDING]],
    ['a row with more cells than the header adds a column', ['a'], [['1', text(100)]], [MIN_COLUMN + CELL_PADDING, 100 + CELL_PADDING]],
    ['a header without rows', ['one', 'two'], [], [MIN_COLUMN + CELL_PADDING, MIN_COLUMN + CELL_PADDING]],
  ])('%s', (_, headers, rows, widths) => expect(columnWidths(headers, rows, measure)).toEqual(widths));

  it('measures only the longest cells of a large column, and still finds the widest', () => {
    const rows = Array.from({ length: 50_000 }, (_, i) => [text(i === 31_337 ? 200 : 40 + (i % 60))]);
    let measured = 0;
    const counting = { header: () => 0, cell: (t: string) => (measured++, t.length) };
    expect(columnWidths(['a'], rows, counting)).toEqual([200 + CELL_PADDING]);
    expect(measured).toBeLessThanOrEqual(64);
  });

  it('counts the columns of ragged rows', () => {
    expect(columnCount(['a', 'b'], [['1'], ['1', '2', '3'], []])).toBe(3);
    expect(columnCount(['a', 'b'], [])).toBe(2);
  });
});

describe('the columns of a very wide table', () => {
  it('are sized by the rough estimates, each text at most once, and never narrower than their longest cell by it', () => {
    const headers = Array.from({ length: 1000 }, (_, c) => `h${c}`);
    const rows = Array.from({ length: 21 }, (_, r) => headers.map((_, c) => (c === 7 ? 'x'.repeat(r + 1) : `v${r}`)));
    let exact = 0;
    let rough = 0;
    const measure = {
      header: (t: string) => (exact++, t.length * 8),
      cell: (t: string) => (exact++, t.length * 7),
      roughHeader: (t: string) => (rough++, t.length * 8),
      roughCell: (t: string) => (rough++, t.length * 7),
    };
    const widths = columnWidths(headers, rows, measure);
    expect(exact).toBe(0);
    expect(rough).toBeLessThanOrEqual(1000 + 100_000);
    expect(widths[7]).toBe(Math.max(MIN_COLUMN, 21 * 7) + CELL_PADDING);
    expect(widths[0]).toBe(MIN_COLUMN + CELL_PADDING);
  });
});
