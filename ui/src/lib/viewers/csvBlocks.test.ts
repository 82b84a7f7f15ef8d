// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { CsvBlocks, KEPT_CELLS } from './csvBlocks';
import { ROW_BLOCK } from './csvLayout';

// Seven pixels a character, as a canvas would measure a monospaced type.
const measure = (text: string) => text.length * 7;
const table = (rows: number, columns: number) => Array.from({ length: rows }, (_, r) => Array.from({ length: columns }, (_, c) => (c === 0 ? `r${r}` : `c${c}`)));
const small = table(ROW_BLOCK * 5 + 3, 2);
// Too many cells to keep whole: only the blocks near the viewport are in the page.
const large = table(Math.ceil(KEPT_CELLS / 12) + ROW_BLOCK, 12);
const firstCells = (box: HTMLElement) => [...box.querySelectorAll('tbody tr')].map((row) => row.children[0].textContent);
const blocksIn = (box: HTMLElement) => [...box.querySelectorAll<HTMLTableElement>('table.block')];
const spacerHeight = (box: HTMLElement) => box.querySelector<HTMLElement>('.rows-spacer')?.style.height;
const px = (blocks: number, rowHeight = 29) => `${blocks * ROW_BLOCK * rowHeight}px`;

describe('a table too large to keep whole', () => {
  it('has the blocks asked for in the page at their places, in row order, and no others', () => {
    const box = document.createElement('div');
    const blocks = new CsvBlocks(box);
    blocks.setTable({ rows: large, widths: Array(12).fill(60), measure });
    blocks.show([3, 4]);
    blocks.show([1, 2, 3]);
    expect(blocksIn(box).map((t) => t.style.top)).toEqual([1, 2, 3].map((b) => px(b)));
    expect(firstCells(box)).toEqual(large.slice(ROW_BLOCK, 4 * ROW_BLOCK).map((row) => row[0]));
    expect(box.querySelector('.rows-spacer')).toBeNull();
    blocks.setRowHeight(31);
    expect(blocksIn(box).map((t) => t.style.top)).toEqual([1, 2, 3].map((b) => px(b, 31)));
    blocks.destroy();
    expect(box.children).toHaveLength(0);
  });
});

describe('a table kept whole', () => {
  it('draws the viewport\'s blocks at once, then the rest between frames, in row order under a spacer for what is not drawn', async () => {
    const box = document.createElement('div');
    const blocks = new CsvBlocks(box);
    blocks.setTable({ rows: small, widths: [80, 120], measure });
    blocks.show([3, 4]);
    expect(firstCells(box)).toEqual(small.slice(3 * ROW_BLOCK, 5 * ROW_BLOCK).map((row) => row[0]));
    expect(spacerHeight(box)).toBe(px(3));
    blocks.show([2, 3]); // a scroll up draws the block above, which takes the spacer's place
    expect(firstCells(box)[0]).toBe(`r${2 * ROW_BLOCK}`);
    expect(spacerHeight(box)).toBe(px(2));
    await vi.waitFor(() => expect(blocks.whole).toBe(true));
    expect(firstCells(box)).toEqual(small.map((row) => row[0]));
    expect(spacerHeight(box)).toBe('0px');
    expect(blocksIn(box).every((t) => t.classList.contains('in-flow') && t.style.top === '')).toBe(true);
    expect([...box.querySelectorAll('col')].slice(0, 2).map((col) => col.style.width)).toEqual(['80px', '120px']);
  });

  it('starts anew at a viewport far from what is drawn, and draws everything again for new rows', async () => {
    const box = document.createElement('div');
    const blocks = new CsvBlocks(box);
    const rows = table(ROW_BLOCK * 40, 3);
    blocks.setTable({ rows, widths: [50, 50, 50], measure });
    blocks.show([0, 1]);
    blocks.show([30, 31]);
    expect(firstCells(box)).toEqual(rows.slice(30 * ROW_BLOCK, 32 * ROW_BLOCK).map((row) => row[0]));
    expect(spacerHeight(box)).toBe(px(30));
    blocks.setRowHeight(31);
    expect(spacerHeight(box)).toBe(px(30, 31));
    const reversed = [...rows].reverse();
    blocks.setTable({ rows: reversed, widths: [50, 50, 50], measure });
    expect(firstCells(box)[0]).toBe(reversed[30 * ROW_BLOCK][0]);
    await vi.waitFor(() => expect(blocks.whole).toBe(true));
    expect(firstCells(box)).toEqual(reversed.map((row) => row[0]));
    blocks.destroy();
    expect(box.children).toHaveLength(0);
  });
});

describe('the cells', () => {
  it('are text, every second row marked, the long ones titled, and only those wider than their column clipped', () => {
    const box = document.createElement('div');
    const blocks = new CsvBlocks(box);
    // Columns of 24 + 28 and 24 + 70 pixels: four characters fit the first, ten the second.
    const rows = [['abcd', 'short'], ['<img src=x onerror=alert(1)>', 'a cell longer than twenty-four characters'], [], ['abcde', 'ten chars!', 'beyond']];
    blocks.setTable({ rows, widths: [52, 94], measure });
    blocks.show([0]);
    const [first, second, empty, fourth] = box.querySelectorAll('tr');
    expect(box.querySelector('img')).toBeNull();
    expect(second.children[0].textContent).toBe('<img src=x onerror=alert(1)>');
    expect([first.className, second.className]).toEqual(['', 'alt']);
    expect([first.children[1].getAttribute('title'), second.children[1].getAttribute('title')]).toEqual([null, 'a cell longer than twenty-four characters']);
    expect(empty.children).toHaveLength(0);
    const clipped = (row: Element) => [...row.children].map((cell) => cell.className === 'clip');
    expect([first, second, fourth].map(clipped)).toEqual([
      [false, false],
      [true, true],
      [true, false, true], // a cell past the known columns has no room of its own
    ]);
  });
});

describe('a table of many columns', () => {
  const wide = table(40, 1000);
  const widths = Array(1000).fill(60);
  const cellsOf = (box: HTMLElement) => [...box.querySelectorAll('tbody tr')][0]?.children.length;

  it('draws only the columns asked for, at their place, in the rows and their colgroup, and draws them again for others', () => {
    const box = document.createElement('div');
    const blocks = new CsvBlocks(box);
    blocks.setTable({ rows: wide, widths, measure });
    blocks.setColumns([32, 64]);
    blocks.show([0, 1]);
    const [first] = blocksIn(box);
    expect(first.style.left).toBe(`${32 * 60}px`);
    expect(first.style.width).toBe(`${32 * 60}px`);
    expect(first.querySelectorAll('col')).toHaveLength(32);
    expect(cellsOf(box)).toBe(32);
    expect(first.querySelector('td')?.textContent).toBe('c32');
    // A table this wide is never kept whole, however few its rows.
    expect(box.querySelector('.rows-spacer')).toBeNull();
    blocks.setColumns([960, 1000]);
    expect(blocksIn(box).map((t) => t.style.left)).toEqual([`${960 * 60}px`, `${960 * 60}px`]);
    expect(blocksIn(box).map((t) => t.style.top)).toEqual([px(0), px(1)]);
    expect(cellsOf(box)).toBe(40);
    expect(box.querySelectorAll('td').length).toBe(2 * ROW_BLOCK * 40);
  });

  it('a row that ends before the columns drawn keeps a row of its own', () => {
    const box = document.createElement('div');
    const blocks = new CsvBlocks(box);
    const ragged = wide.map((row, r) => (r === 3 ? row.slice(0, 5) : row));
    blocks.setTable({ rows: ragged, widths, measure });
    blocks.setColumns([500, 532]);
    blocks.show([0]);
    const rows = [...box.querySelectorAll('tbody tr')];
    expect(rows).toHaveLength(ROW_BLOCK);
    expect(rows[3].children).toHaveLength(1);
    expect(rows[3].textContent).toBe('\u00a0');
  });
});
