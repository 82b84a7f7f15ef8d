import { describe, expect, it } from 'vitest';
import { capNote, cellNumber, columnKind, compareCells, nextSort, sortRows, storedSort } from './csv';

describe('the number test', () => {
  it.each([
    ['', 0],
    ['  ', 0],
    [' 42 ', 42],
    ['-3.5', -3.5],
    ['+1e3', 1000],
    ['.5', 0.5],
    ['5.', 5],
    ['Infinity', Infinity],
    ['-Infinity', -Infinity],
    ['0x1F', 31],
    ['0o17', 15],
    ['0b101', 5],
  ])('%j reads as %d', (text, n) => expect(cellNumber(text)).toBe(n));

  it.each(['abc', '1,000', '12px', 'NaN', '-0x1F', '0x', '1e', 'inf', '1 2', '$5'])('%j is text', (text) =>
    expect(cellNumber(text)).toBeNull(),
  );
});

describe('sorting', () => {
  const column = (rows: string[][]) => rows.map((r) => r[0]);

  it.each([
    ['numbers by size, not by text', ['10', '9', '100', '-1'], ['-1', '9', '10', '100']],
    ['a pair that is not two numbers compares as text', ['b', '10', 'a'], ['10', 'a', 'b']],
    ['an empty cell is 0 among numbers', ['5', '', '-2'], ['-2', '', '5']],
    ['hex against decimal', ['0x10', '15'], ['15', '0x10']],
  ])('%s', (_, cells, expected) => {
    expect(column(sortRows(cells.map((c) => [c]), { column: 0, direction: 'Asc' }))).toEqual(expected);
  });

  it('is stable, descending reverses the result, and the rows given stay in file order', () => {
    const rows = [['1', 'a'], ['2', 'b'], ['1', 'c']];
    expect(sortRows(rows, { column: 0, direction: 'Asc' }).map((r) => r[1])).toEqual(['a', 'c', 'b']);
    expect(sortRows(rows, { column: 0, direction: 'Desc' }).map((r) => r[1])).toEqual(['b', 'c', 'a']);
    expect(rows.map((r) => r[1])).toEqual(['a', 'b', 'c']);
    expect(sortRows(rows, null)).toBe(rows);
  });

  it('a missing cell sorts as empty text', () => {
    const rows = [['x', 'b'], ['y'], ['z', 'a']];
    expect(sortRows(rows, { column: 1, direction: 'Asc' }).map((r) => r[0])).toEqual(['y', 'z', 'x']);
  });

  it('compares infinities without a NaN', () => {
    expect(compareCells('Infinity', 'Infinity')).toBe(0);
    expect(compareCells('-Infinity', '3')).toBe(-1);
  });
});

describe('column kinds', () => {
  it.each([
    ['all numbers', [['1'], ['2.5'], ['0x3']], 'num'],
    ['an empty cell', [['1'], [''], ['3']], 'text'],
    ['a missing cell', [['1'], [], ['3']], 'text'],
    ['a word', [['1'], ['two']], 'text'],
    ['no rows', [], 'text'],
    ['only the first 20 rows count', [...Array.from({ length: 20 }, () => ['7']), ['seven']], 'num'],
  ])('%s', (_, rows, kind) => expect(columnKind(rows as string[][], 0)).toBe(kind));
});

describe('choosing a column', () => {
  it('flips the sorted column, starts another ascending', () => {
    const first = nextSort(null, 2);
    expect(first).toEqual({ column: 2, direction: 'Asc' });
    const second = nextSort(first, 2);
    expect(second).toEqual({ column: 2, direction: 'Desc' });
    expect(nextSort(second, 0)).toEqual({ column: 0, direction: 'Asc' });
  });

  it.each([
    [{ sort_column: null, sort_direction: 'Desc' }, null],
    [{ sort_column: 3, sort_direction: 'Desc' }, { column: 3, direction: 'Desc' }],
    [{ sort_column: 0, sort_direction: null }, { column: 0, direction: 'Asc' }],
  ] as const)('the stored %j starts as %j', (view, sort) => expect(storedSort(view)).toEqual(sort));
});

describe('the note on rows left out', () => {
  it.each([
    [null, null, 'The first 5,000 rows of the file are shown.'],
    [5001, null, 'The first 5,000 rows of the file are shown (it holds 5,001).'],
    [12345, { column: 1, direction: 'Desc' as const }, 'The first 5,000 rows of the file are shown (it holds 12,345); sorting by city (descending) orders these rows only.'],
    [null, { column: 0, direction: 'Asc' as const }, 'The first 5,000 rows of the file are shown; sorting by id (ascending) orders these rows only.'],
  ])('of %s rows, sorted %j', (fileRows, sort, text) => expect(capNote(['id', 'city'], sort, fileRows)).toBe(text));
});
