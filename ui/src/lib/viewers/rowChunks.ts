// Rows of a tree or a list drawn through the chunk window: a chunk is a run of consecutive rows,
// so a change from one row on leaves every chunk before that row's as it was. A row keeps its
// place on the screen across a change by anchoring the window at it.

import { viewportTop } from '../sheet';
import type { Anchor, ChunkWindow } from './chunkWindow';

export const ROWS_PER_CHUNK = 64;

export interface RowChunks {
  rows: number;
  estimate: Float64Array;
}

/** Chunks of `rows` rows, each estimated at the sum of its rows' heights. */
export function rowChunks(rows: number, rowHeight: (row: number) => number): RowChunks {
  const estimate = new Float64Array(Math.ceil(rows / ROWS_PER_CHUNK));
  for (let row = 0; row < rows; row++) estimate[Math.floor(row / ROWS_PER_CHUNK)] += rowHeight(row);
  return { rows, estimate };
}

export const chunkOfRow = (row: number): number => Math.floor(row / ROWS_PER_CHUNK);

/** An element holding `text` (never parsed as HTML). */
export function textElement(tag: string, className: string, text: string): HTMLElement {
  const element = document.createElement(tag);
  element.className = className;
  element.textContent = text;
  return element;
}

/** A chunk's element: its rows, each drawn by `draw`, which is told the row's number. */
export function rowsElement(chunks: RowChunks, index: number, className: string, draw: (row: number) => HTMLElement): HTMLElement {
  const element = document.createElement('div');
  element.className = className;
  const end = Math.min(chunks.rows, (index + 1) * ROWS_PER_CHUNK);
  for (let row = index * ROWS_PER_CHUNK; row < end; row++) element.append(draw(row));
  return element;
}

/** The anchor that keeps row `row` `y` pixels below the top of the sheet's viewport. */
export function rowAnchor(row: number, y: number): Anchor {
  return { index: chunkOfRow(row), child: row % ROWS_PER_CHUNK, delta: -y };
}

/** The first row in the page that reaches below the viewport's top, with its distance from it. */
export function rowAtTop(view: ChunkWindow<RowChunks>, sheet: HTMLElement): { row: number; y: number } | null {
  const top = viewportTop(sheet);
  const [from, to] = view.range;
  for (let index = from; index < to; index++) {
    const rows = view.elementOf(index)?.children ?? [];
    for (let child = 0; child < rows.length; child++) {
      const box = rows[child].getBoundingClientRect();
      if (box.bottom > top) return { row: index * ROWS_PER_CHUNK + child, y: box.top - top };
    }
  }
  return null;
}
