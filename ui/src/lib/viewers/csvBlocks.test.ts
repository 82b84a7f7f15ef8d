// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { CsvBlocks } from './csvBlocks';
import { ROW_BLOCK } from './csvLayout';

const rows = Array.from({ length: ROW_BLOCK * 5 + 3 }, (_, r) => [`r${r}`, r === 2 ? '<img src=x onerror=alert(1)>' : `cell ${r}`]);
const firstCells = (box: HTMLElement) => [...box.querySelectorAll('tbody tr')].map((row) => row.children[0].textContent);
// Seven pixels a character, as a canvas would measure a monospaced type.
const measure = (text: string) => text.length * 7;
const blocksIn = (box: HTMLElement) => [...box.querySelectorAll<HTMLTableElement>('table.block')];

describe('the blocks of rows in the page', () => {
  it('draws the blocks asked for in row order, whichever came first, and drops the rest', () => {
    const box = document.createElement('div');
    const blocks = new CsvBlocks(box);
    blocks.setTable({ rows, widths: [80, 120], measure });
    blocks.show([3, 4]);
    blocks.show([1, 2, 3]);
    expect(blocksIn(box).map((table) => table.style.top)).toEqual([1, 2, 3].map((b) => `${b * ROW_BLOCK * 29}px`));
    expect(firstCells(box)).toEqual(rows.slice(ROW_BLOCK, 4 * ROW_BLOCK).map((row) => row[0]));
    expect([...box.querySelectorAll('col')].slice(0, 2).map((col) => col.style.width)).toEqual(['80px', '120px']);
  });

  it('writes cells as text, marks every second row, titles the long cells and clips only those wider than their column', () => {
    const box = document.createElement('div');
    const blocks = new CsvBlocks(box);
    // Columns of 24 + 28 and 24 + 70 pixels: four characters fit the first, ten the second.
    const rowsOf = [['abcd', 'short'], ['<img src=x onerror=alert(1)>', 'a cell longer than twenty-four characters'], [], ['abcde', 'ten chars!', 'beyond']];
    blocks.setTable({ rows: rowsOf, widths: [52, 94], measure });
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

  it('draws the shown blocks again for new rows, moves them for a measured row height, and leaves nothing behind', () => {
    const box = document.createElement('div');
    const blocks = new CsvBlocks(box);
    blocks.setTable({ rows, widths: [50, 50], measure });
    blocks.show([4, 5, 6]); // the last block is short; one past the end is none
    expect(firstCells(box)).toHaveLength(ROW_BLOCK + 3);
    blocks.setTable({ rows: [...rows].reverse(), widths: [50, 50], measure });
    expect(firstCells(box)[0]).toBe(`r${rows.length - 1 - 4 * ROW_BLOCK}`);
    blocks.setRowHeight(31);
    expect(blocksIn(box).map((table) => table.style.top)).toEqual([`${4 * ROW_BLOCK * 31}px`, `${5 * ROW_BLOCK * 31}px`]);
    blocks.destroy();
    expect(box.children).toHaveLength(0);
  });
});
