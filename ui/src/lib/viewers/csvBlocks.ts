// The CSV viewer's rows, drawn into the page a block at a time, straight from the rows, inside a
// box as tall as all the rows. The blocks the viewport needs are drawn at once. Then:
//
// - A table that fits in the page (`KEPT_CELLS`; a CSV holds a few thousand rows at most) is
//   drawn whole: the rest of its blocks follow between frames, nearest first, and every block
//   stays. The drawn blocks are one run in the box's flow, after a spacer as tall as the blocks
//   above them not drawn yet, so a block drawn above the run takes the spacer's place and nothing
//   below it moves. Once the table is whole, a scroll anywhere in it, even top to bottom in a few
//   frames, only paints rows laid out already, as a page holding the whole table does.
// - A larger table keeps only the blocks near the viewport, each at its place.
//
// A cell wider than its column ends in an ellipsis, which takes clipping its box, and a clipped
// box costs the engine a layer of its own to lay out and paint: in a table of short cells that
// was most of the cost of drawing new rows. So only the cells whose measured text is wider than
// their column are clipped (class `clip`); the others fit as they are.
//
// A table of many columns draws only the columns near the sideways viewport (csvColumns.ts): each
// block then spans those columns alone, at their place, and is drawn again when the viewport
// reaches other columns. Such a table is never kept whole.
//
// Cells are text: they go in as text nodes, never parsed.

import { columnSpan, visibleColumns, type ColumnSpan } from './csvColumns';
import { CELL_PADDING, ROW_BLOCK } from './csvLayout';

/** The most cells a table may have to be kept whole in the page (5,000 rows of 8): about 5 kB of the page's memory each. */
export const KEPT_CELLS = 40_000;
/** A cell longer than this carries its whole text as its tooltip. */
const TITLED_FROM = 24;
/** The time one slice of the drawing between frames may take, its layout included. */
const SLICE_MS = 6;
/** How far from the drawn run a viewport may be for the run to grow to it; farther, it starts anew there. */
const REACH_BLOCKS = 8;

export interface CsvTable {
  rows: readonly string[][];
  /** Each column's width, its cells' padding included. */
  widths: readonly number[];
  /** The width of a cell's text in the table's type. */
  measure: (text: string) => number;
  /** The columns' places, when the caller has them (by default from `widths`). */
  span?: ColumnSpan;
}

export class CsvBlocks {
  private readonly box: HTMLElement;
  private readonly spacer: HTMLElement;
  private readonly cell: HTMLTableCellElement;
  private table: CsvTable = { rows: [], widths: [], measure: () => 0 };
  private span: ColumnSpan = columnSpan([]);
  // The columns drawn, [first, end).
  private columns: [number, number] = [0, 0];
  private rowHeight = 29;
  private readonly drawn = new Map<number, HTMLTableElement>();
  private wanted: readonly number[] = [];
  private keptWhole = false;
  // While kept whole: the drawn run of blocks, [from, to).
  private from = 0;
  private to = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(box: HTMLElement) {
    this.box = box;
    this.spacer = document.createElement('div');
    this.spacer.className = 'rows-spacer';
    this.cell = document.createElement('td');
    this.cell.dir = 'auto'; // a right-to-left cell runs right to left
    this.cell.append(document.createTextNode(''));
  }

  /** New rows or columns: the blocks are drawn again, the viewport's first. */
  setTable(table: CsvTable): void {
    this.table = table;
    this.span = table.span ?? columnSpan(table.widths);
    if (!this.span.windowed) this.columns = [0, this.span.drawn];
    else if (this.columns[1] > this.span.drawn || this.columns[1] <= this.columns[0]) this.columns = visibleColumns(this.span, 0, 0);
    this.clear();
    const cells = table.rows.reduce((sum, row) => sum + Math.max(1, row.length), 0);
    this.keptWhole = !this.span.windowed && cells <= KEPT_CELLS;
    if (this.keptWhole) this.box.prepend(this.spacer);
    this.show(this.wanted);
  }

  /** The columns the sideways viewport needs, [first, end): the blocks in the page are drawn again when they differ. */
  setColumns([from, to]: readonly [number, number]): void {
    if (!this.span.windowed || (from === this.columns[0] && to === this.columns[1])) return;
    this.columns = [from, to];
    for (const [block, table] of this.drawn) {
      const fresh = this.draw(block);
      fresh.style.top = table.style.top;
      table.replaceWith(fresh);
    }
  }

  /** The columns drawn, [first, end). */
  get drawnColumns(): [number, number] {
    return [...this.columns];
  }

  /** The measured height of a row: the blocks (or the room above them) take it. */
  setRowHeight(height: number): void {
    if (height === this.rowHeight) return;
    this.rowHeight = height;
    if (this.keptWhole) this.placeRun();
    else for (const [block, table] of this.drawn) table.style.top = `${this.topOf(block)}px`;
  }

  /** The blocks the viewport needs, in order: drawn now if they are not. */
  show(blocks: readonly number[]): void {
    this.wanted = blocks;
    const count = this.blockCount();
    const first = Math.min(blocks[0] ?? 0, count);
    const end = Math.min((blocks.at(-1) ?? -1) + 1, count);
    if (!this.keptWhole) {
      const wanted = new Set(blocks);
      for (const [block, table] of this.drawn) {
        if (wanted.has(block)) continue;
        table.remove();
        this.drawn.delete(block);
      }
      for (let block = first; block < end; block++) if (!this.drawn.has(block)) this.place(block, this.draw(block));
      return;
    }
    if (first >= end) return;
    // A viewport far from what is drawn (a jump before the table is whole) starts a new run there.
    if (this.from === this.to || first > this.to + REACH_BLOCKS || end < this.from - REACH_BLOCKS) {
      this.clearRun();
      this.from = this.to = first;
    }
    while (this.from > first) this.prependBlock();
    while (this.to < end) this.appendBlock();
    this.placeRun();
    this.drawRestLater();
  }

  /** Whether every block of the table is in the page. */
  get whole(): boolean {
    return this.drawn.size === this.blockCount();
  }

  destroy(): void {
    this.clear();
  }

  private clear(): void {
    this.clearRun();
    this.spacer.remove();
  }

  private clearRun(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    for (const table of this.drawn.values()) table.remove();
    this.drawn.clear();
    this.from = this.to = 0;
  }

  private blockCount(): number {
    return Math.ceil(this.table.rows.length / ROW_BLOCK);
  }

  private topOf(block: number): number {
    return block * ROW_BLOCK * this.rowHeight;
  }

  private prependBlock(): void {
    this.from--;
    this.spacer.after(this.draw(this.from));
  }

  private appendBlock(): void {
    this.box.append(this.draw(this.to));
    this.to++;
  }

  private placeRun(): void {
    this.spacer.style.height = `${this.topOf(this.from)}px`;
  }

  private drawRestLater(): void {
    if (this.timer !== null || this.whole) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.drawSlice();
    }, 0);
  }

  // Grows the run by a block below, then one above, until the slice's time is up. Each block is
  // laid out within the slice, so that its cost is counted here and not in the next frame.
  private drawSlice(): void {
    const end = performance.now() + SLICE_MS;
    const count = this.blockCount();
    let below = true;
    while (!this.whole && performance.now() < end) {
      if ((below && this.to < count) || this.from === 0) this.appendBlock();
      else {
        this.prependBlock();
        this.placeRun();
      }
      below = !below;
      void this.box.offsetHeight;
    }
    this.drawRestLater();
  }

  // A block of the windowed table at its place, the blocks in row order in the page, as the rows are read.
  private place(block: number, table: HTMLTableElement): void {
    table.style.top = `${this.topOf(block)}px`;
    let next = Infinity;
    for (const other of this.drawn.keys()) if (other > block && other < next) next = other;
    this.box.insertBefore(table, this.drawn.get(next) ?? null);
  }

  private filler(): HTMLTableCellElement {
    const cell = this.cell.cloneNode(true) as HTMLTableCellElement;
    (cell.firstChild as Text).data = '\u00a0';
    return cell;
  }

  private draw(block: number): HTMLTableElement {
    const { rows, widths, measure } = this.table;
    const [first, last] = this.columns;
    const table = document.createElement('table');
    table.className = this.keptWhole ? 'block in-flow' : 'block';
    if (this.span.windowed) {
      table.style.left = `${this.span.offsets[first]}px`;
      table.style.width = `${this.span.offsets[last] - this.span.offsets[first]}px`;
    }
    const columns = document.createElement('colgroup');
    for (let column = first; column < last; column++) {
      const col = document.createElement('col');
      col.style.width = `${widths[column]}px`;
      columns.append(col);
    }
    const body = document.createElement('tbody');
    const end = Math.min(rows.length, (block + 1) * ROW_BLOCK);
    for (let index = block * ROW_BLOCK; index < end; index++) {
      const row = document.createElement('tr');
      if (index % 2 === 1) row.className = 'alt';
      const cells = rows[index];
      // A table drawn whole draws a long row's every cell, past the known columns too.
      const cellsEnd = this.span.windowed ? Math.min(cells.length, last) : cells.length;
      for (let column = first; column < cellsEnd; column++) {
        const text = cells[column];
        const cell = this.cell.cloneNode(true) as HTMLTableCellElement;
        (cell.firstChild as Text).data = text;
        if (text.length > TITLED_FROM) cell.title = text;
        if (text !== '' && measure(text) > (widths[column] ?? 0) - CELL_PADDING) cell.className = 'clip';
        row.append(cell);
      }
      // A row with no cell among the columns drawn keeps a row's height.
      if (row.childElementCount === 0 && this.span.windowed) row.append(this.filler());
      body.append(row);
    }
    table.append(columns, body);
    this.drawn.set(block, table);
    return table;
  }
}
