// The CSV viewer's rows near the sheet's viewport, drawn into the page a block at a time, each
// block a table of its own at its place in a box as tall as all the rows. A scroll that brings
// new blocks into view builds only those, straight from the rows: in a fast scroll every frame
// draws new rows, and the framework's per-cell bookkeeping for rows that are only ever drawn and
// dropped whole cost more than the rows themselves.
//
// A cell wider than its column ends in an ellipsis, which takes clipping its box, and a clipped
// box costs the engine a layer of its own to lay out and paint: in a table of short cells that
// was most of the cost of a frame of new rows. So only the cells whose measured text is wider
// than their column are clipped (class `clip`); the others fit as they are.
//
// Cells are text: they go in as text nodes, never parsed.

import { CELL_PADDING, ROW_BLOCK } from './csvLayout';

/** A cell longer than this carries its whole text as its tooltip. */
const TITLED_FROM = 24;

export interface CsvTable {
  rows: readonly string[][];
  /** Each column's width, its cells' padding included. */
  widths: readonly number[];
  /** The width of a cell's text in the table's type. */
  measure: (text: string) => number;
}

export class CsvBlocks {
  private readonly box: HTMLElement;
  private table: CsvTable = { rows: [], widths: [], measure: () => 0 };
  private rowHeight = 29;
  private readonly drawn = new Map<number, HTMLTableElement>();
  private wanted: readonly number[] = [];
  private readonly cell: HTMLTableCellElement;

  constructor(box: HTMLElement) {
    this.box = box;
    this.cell = document.createElement('td');
    this.cell.append(document.createTextNode(''));
  }

  /** New rows or columns: the blocks in view are drawn again. */
  setTable(table: CsvTable): void {
    this.table = table;
    this.clear();
    this.show(this.wanted);
  }

  /** The measured height of a row: the blocks move to their places. */
  setRowHeight(height: number): void {
    if (height === this.rowHeight) return;
    this.rowHeight = height;
    for (const [block, table] of this.drawn) table.style.top = `${this.topOf(block)}px`;
  }

  /** The blocks to have in the page, in order; the others leave it. */
  show(blocks: readonly number[]): void {
    this.wanted = blocks;
    const wanted = new Set(blocks);
    for (const [block, table] of this.drawn) {
      if (wanted.has(block)) continue;
      table.remove();
      this.drawn.delete(block);
    }
    const count = Math.ceil(this.table.rows.length / ROW_BLOCK);
    for (const block of blocks) if (block < count && !this.drawn.has(block)) this.draw(block);
  }

  destroy(): void {
    this.clear();
  }

  private clear(): void {
    for (const table of this.drawn.values()) table.remove();
    this.drawn.clear();
  }

  private topOf(block: number): number {
    return block * ROW_BLOCK * this.rowHeight;
  }

  private draw(block: number): void {
    const { rows, widths, measure } = this.table;
    const table = document.createElement('table');
    table.className = 'block';
    table.style.top = `${this.topOf(block)}px`;
    const columns = document.createElement('colgroup');
    for (const width of widths) {
      const column = document.createElement('col');
      column.style.width = `${width}px`;
      columns.append(column);
    }
    const body = document.createElement('tbody');
    const end = Math.min(rows.length, (block + 1) * ROW_BLOCK);
    for (let index = block * ROW_BLOCK; index < end; index++) {
      const row = document.createElement('tr');
      if (index % 2 === 1) row.className = 'alt';
      const cells = rows[index];
      for (let column = 0; column < cells.length; column++) {
        const text = cells[column];
        const cell = this.cell.cloneNode(true) as HTMLTableCellElement;
        (cell.firstChild as Text).data = text;
        if (text.length > TITLED_FROM) cell.title = text;
        if (text !== '' && measure(text) > (widths[column] ?? 0) - CELL_PADDING) cell.className = 'clip';
        row.append(cell);
      }
      body.append(row);
    }
    table.append(columns, body);
    // The blocks stay in row order in the page, as the rows are read.
    let next = Infinity;
    for (const other of this.drawn.keys()) if (other > block && other < next) next = other;
    this.box.insertBefore(table, this.drawn.get(next) ?? null);
    this.drawn.set(block, table);
  }
}
