// How the CSV viewer lays its table out. The table scrolls with the sheet and only the rows near
// the sheet's viewport are in the page, so the columns cannot size themselves from what is drawn
// (they would change width as rows come and go): their widths are set once, from the header and
// the widest cells of the whole column, and every block of rows shares them.

/** Rows drawn beyond each edge of the viewport. */
export const ROW_OVERSCAN = 24;
/**
 * Rows are drawn in blocks of this many, each a table of its own at its place: a block that
 * comes or goes leaves the others as they were laid out and painted.
 */
export const ROW_BLOCK = 16;

/**
 * The blocks to have in the page for a viewport `top`..`top + height` over `count` rows of
 * `rowHeight` pixels: a fixed number of blocks from the one holding the first row wanted, so
 * the set changes only when the viewport crosses a block and most scrolled frames change nothing
 * in the page. The viewport and `ROW_OVERSCAN` rows either side always lie in them.
 */
export function visibleBlocks(top: number, height: number, rowHeight: number, count: number): number[] {
  const from = Math.max(0, Math.floor(top / rowHeight) - ROW_OVERSCAN);
  const span = Math.ceil((Math.ceil(height / rowHeight) + 2 * ROW_OVERSCAN + 1) / ROW_BLOCK) + 1;
  const start = Math.floor(from / ROW_BLOCK);
  const end = Math.min(Math.ceil(count / ROW_BLOCK), start + span);
  return Array.from({ length: Math.max(0, end - start) }, (_, i) => start + i);
}

export const CELL_PADDING = 24;
export const MIN_COLUMN = 48;
export const MAX_COLUMN = 300;
/** Cells measured per column: the longest by length, which are nearly always the widest. */
const MEASURED_PER_COLUMN = 64;
/** Cells measured in all: a table of very many columns measures fewer of each (at least its longest). */
const MEASURED_IN_ALL = 100_000;

export interface TextMeasure {
  header: (text: string) => number;
  cell: (text: string) => number;
  /** Cheaper estimates of `header` and `cell`, for tables of very many columns. */
  roughHeader?: (text: string) => number;
  roughCell?: (text: string) => number;
}

/** A table of more columns than this sizes them by the rough estimate of their cells. */
const ROUGH_FROM = 64;

/** The table's columns: the header's, or more where a row has more cells. */
export function columnCount(headers: string[], rows: string[][]): number {
  return rows.reduce((count, row) => Math.max(count, row.length), headers.length);
}

/**
 * Each column's width in pixels, padding included: its header or its widest cell, between
 * `MIN_COLUMN` and `MAX_COLUMN` of text (a longer cell ends in an ellipsis).
 */
export function columnWidths(headers: string[], rows: string[][], measure: TextMeasure): number[] {
  const { count, width } = columnSizer(headers, rows, measure);
  return Array.from({ length: count }, (_, column) => width(column));
}

/** The table's column count, and each column's width as `columnWidths` gives it, a column at a time. */
export function columnSizer(headers: string[], rows: string[][], measure: TextMeasure): { count: number; width: (column: number) => number } {
  const count = columnCount(headers, rows);
  const perColumn = Math.max(1, Math.min(MEASURED_PER_COLUMN, Math.floor(MEASURED_IN_ALL / Math.max(1, count))));
  const rough = count > ROUGH_FROM;
  const cell = (rough && measure.roughCell) || measure.cell;
  const header = (rough && measure.roughHeader) || measure.header;
  const width = (column: number) => {
    let widest = header(headers[column] ?? '');
    for (const text of longestCells(rows, column, perColumn)) widest = Math.max(widest, cell(text));
    return Math.ceil(Math.min(MAX_COLUMN, Math.max(MIN_COLUMN, widest))) + CELL_PADDING;
  };
  return { count, width };
}

function longestCells(rows: string[][], column: number, most: number): string[] {
  let longest = 0;
  for (const row of rows) longest = Math.max(longest, row[column]?.length ?? 0);
  // Proportional type makes length a rough guide: every cell at least half the longest is a candidate.
  const floor = Math.max(1, Math.floor(longest / 2));
  const candidates: string[] = [];
  for (const row of rows) {
    const text = row[column];
    if (text !== undefined && text.length >= floor) candidates.push(text);
  }
  if (candidates.length <= most) return candidates;
  return candidates.sort((a, b) => b.length - a.length).slice(0, most);
}
