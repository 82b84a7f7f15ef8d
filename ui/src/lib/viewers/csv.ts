// Ordering and column kinds of the CSV viewer. A cell "reads as a number" exactly when the
// platform's Number() accepts it: an empty or blank cell (0), a decimal literal with optional
// sign, fraction and exponent, [+-]Infinity, or an unsigned 0x/0o/0b integer.

export type SortDirection = 'Asc' | 'Desc';

/** The most rows the back end reads of a file. */
export const ROW_CAP = 5000;

/** What the viewer says of a table whose file holds rows past those shown (`fileRows` of them in all, when counted), and of its sort, which orders the rows shown alone. */
export function capNote(headers: readonly string[], sort: CsvSort | null, fileRows: number | null): string {
  const held = fileRows === null ? '' : ` (it holds ${fileRows.toLocaleString()})`;
  const first = `The first ${ROW_CAP.toLocaleString()} rows of the file are shown${held}`;
  if (!sort) return `${first}.`;
  const name = headers[sort.column] ?? `column ${sort.column + 1}`;
  return `${first}; sorting by ${name} (${sort.direction === 'Asc' ? 'ascending' : 'descending'}) orders these rows only.`;
}

export interface CsvSort {
  column: number;
  direction: SortDirection;
}

export function cellNumber(text: string): number | null {
  const n = Number(text);
  return Number.isNaN(n) ? null : n;
}

const collator = new Intl.Collator();

/** Two numbers by size, anything else by the locale's collation. */
export function compareCells(a: string, b: string): number {
  const x = cellNumber(a);
  const y = cellNumber(b);
  if (x !== null && y !== null) return x < y ? -1 : x > y ? 1 : 0;
  return collator.compare(a, b);
}

/** A sorted copy of `rows` (stable; a missing cell counts as empty text); file order without a sort. */
export function sortRows(rows: string[][], sort: CsvSort | null): string[][] {
  if (!sort) return rows;
  const { column } = sort;
  const sorted = rows.slice().sort((a, b) => compareCells(a[column] ?? '', b[column] ?? ''));
  return sort.direction === 'Desc' ? sorted.reverse() : sorted;
}

const KIND_SAMPLE = 20;

/** "num" when the column's cell in each of the first 20 rows is there, not empty and a number. */
export function columnKind(rows: string[][], column: number): 'num' | 'text' {
  const sample = rows.slice(0, KIND_SAMPLE);
  if (sample.length === 0) return 'text'; // a header without rows says nothing about its kind
  const numeric = sample.every((row) => {
    const cell = row[column];
    return cell !== undefined && cell.trim() !== '' && cellNumber(cell) !== null;
  });
  return numeric ? 'num' : 'text';
}

/** The sort after choosing `column`: the sorted one flips, another starts ascending. */
export function nextSort(current: CsvSort | null, column: number): CsvSort {
  if (current?.column === column) return { column, direction: current.direction === 'Asc' ? 'Desc' : 'Asc' };
  return { column, direction: 'Asc' };
}

/** The sort stored in a document's view state, if it names a column. */
export function storedSort(view: { sort_column: number | null; sort_direction: SortDirection | null }): CsvSort | null {
  if (view.sort_column === null) return null;
  return { column: view.sort_column, direction: view.sort_direction === 'Desc' ? 'Desc' : 'Asc' };
}
