// How the JSON viewer draws its rows: each row an element of its own, built from the tree's
// index when its chunk comes into the page, and each chunk's estimated height.

import { countLabel, readRow, rowLength, type JsonIndex } from './jsonTree';
import { rowChunks, textElement, type RowChunks } from './rowChunks';

/** A row's height: a line, and a line more for every hundred characters it may wrap to. */
export const JSON_ROW_PX = 19;
export const JSON_WRAP_CHARS = 100;

export function jsonChunks(index: JsonIndex, rows: Int32Array): RowChunks {
  return rowChunks(rows.length, (row) => JSON_ROW_PX * (1 + Math.floor(rowLength(index, rows[row]) / JSON_WRAP_CHARS)));
}

const span = (className: string, text: string) => textElement('span', className, text);

/**
 * Row `at`: a scalar's line, a container's summary (a tree item that opens and closes; it carries
 * its row's number), or a closing bracket, indented 16px a level.
 */
export function jsonRowElement(index: JsonIndex, open: Uint8Array, rows: Int32Array, at: number): HTMLElement {
  const row = readRow(index, rows[at]);
  const line = document.createElement('div');
  line.className = 'row';
  line.style.paddingLeft = `${row.depth * 16}px`;
  if (row.kind === 'close') {
    line.append(span('punct', row.bracket));
    return line;
  }
  const parts: Node[] = [];
  if (row.kind === 'container') {
    const opened = open[row.line] === 1;
    line.classList.add('summary');
    line.dataset.row = String(at);
    line.tabIndex = 0;
    line.setAttribute('role', 'treeitem');
    line.setAttribute('aria-expanded', String(opened));
    parts.push(span('marker', opened ? '▾ ' : '▸ '));
  }
  if (row.key !== null) parts.push(span('key', row.key), span('punct', ': '));
  if (row.kind === 'container') {
    parts.push(span('punct', row.array ? '[' : '{'));
    // The count of a container the start of a long document leaves open comes with the rest.
    if (row.size !== null) parts.push(span('count', countLabel(row.array, row.size)));
  } else if (row.value === null) parts.push(span('null', 'null'));
  else if (typeof row.value === 'string') parts.push(span('string', `"${row.value}"`));
  else parts.push(span(typeof row.value === 'number' ? 'number' : 'boolean', String(row.value)));
  line.append(...parts);
  return line;
}
