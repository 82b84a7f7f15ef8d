// The CSV viewer's columns, when a table has more of them than the page can hold as cells: only
// the columns near the table area's sideways viewport are drawn, in the rows and in the header,
// each at its place in a span as wide as all the columns. A table of a few dozen columns is
// drawn whole, as it was. Columns past what a page may lay out in one span (a width the engine
// cannot hold) are not drawn, and the viewer says so.

/** A table of more columns than this draws only those near the viewport. */
export const WINDOWED_FROM = 64;
/** Columns are drawn in runs of this many, so a sideways scroll changes the page only now and then. */
export const COLUMN_BLOCK = 16;
/** The widest span of columns drawn: the engine lays out boxes of some 33 million pixels at most. */
export const MAX_SPAN_PX = 16_000_000;

export interface ColumnSpan {
  /** Where each column starts, from the left of the table; a last entry ends the last column. */
  offsets: Float64Array;
  /** How many columns are drawn at all: the table's, or fewer when they would not fit the span. */
  drawn: number;
  /** Whether only the columns near the viewport are in the page. */
  windowed: boolean;
}

export function columnSpan(widths: readonly number[]): ColumnSpan {
  const offsets = new Float64Array(widths.length + 1);
  let drawn = widths.length;
  for (let c = 0; c < widths.length; c++) {
    offsets[c + 1] = offsets[c] + widths[c];
    if (drawn === widths.length && offsets[c + 1] > MAX_SPAN_PX) drawn = c;
  }
  return { offsets: offsets.subarray(0, drawn + 1), drawn, windowed: drawn > WINDOWED_FROM };
}

/** The width of all the columns drawn. */
export const spanWidth = (span: ColumnSpan): number => span.offsets[span.drawn];

/** The first column whose right edge is past `x`. */
function columnAt(offsets: Float64Array, count: number, x: number): number {
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (offsets[mid + 1] <= x) low = mid + 1;
    else high = mid;
  }
  return Math.max(0, low);
}

/**
 * The columns to draw, [from, to), for a sideways viewport `left`..`left + width`: whole runs of
 * `COLUMN_BLOCK` columns covering the viewport and a viewport's width either side. Every column
 * when the table is not windowed.
 */
export function visibleColumns(span: ColumnSpan, left: number, width: number): [number, number] {
  const { offsets, drawn } = span;
  if (!span.windowed) return [0, drawn];
  const margin = Math.max(width, 400);
  const first = columnAt(offsets, drawn, Math.max(0, left - margin));
  const last = columnAt(offsets, drawn, left + width + margin);
  const from = Math.floor(first / COLUMN_BLOCK) * COLUMN_BLOCK;
  const to = Math.min(drawn, (Math.floor(last / COLUMN_BLOCK) + 1) * COLUMN_BLOCK);
  return [from, Math.max(from, to)];
}

/**
 * The columns to draw after a sideways scroll: those drawn still, while they hold the viewport
 * and a quarter of it either side; otherwise the runs around it anew.
 */
export function nextColumns(span: ColumnSpan, drawn: readonly [number, number], left: number, width: number): [number, number] {
  const [from, to] = drawn;
  const { offsets } = span;
  if (!span.windowed) return [0, span.drawn];
  const slack = width / 4;
  const holds = to <= span.drawn && from < to && (from === 0 || offsets[from] <= left - slack) && (to === span.drawn || offsets[to] >= left + width + slack);
  return holds ? [from, to] : visibleColumns(span, left, width);
}
