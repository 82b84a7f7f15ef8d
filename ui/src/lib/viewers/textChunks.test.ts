// Long texts cut into chunks of whole lines, and the INI viewer's rows.
import { describe, expect, it } from 'vitest';
import { GLOBAL, GLOBAL_HEADER, HEADER, NO_ENTRIES, headerRow, iniRows } from './ini';
import { chunkLineNumbers, chunkSlice, chunkText, type TextShape } from './textChunks';

const SHAPE: TextShape = { lineHeight: 10, charsPerRow: 10, maxLines: 3, maxChars: 25 };
const slices = (text: string, shape = SHAPE) => {
  const chunks = chunkText(text, shape);
  return Array.from({ length: chunks.estimate.length }, (_, i) => chunkSlice(chunks, i));
};

describe('chunkText', () => {
  it.each([
    ['empty', '', []],
    ['one line without a break', 'abc', ['abc']],
    ['lines, three a chunk', 'a\nb\nc\nd\ne\n', ['a\nb\nc\n', 'd\ne\n']],
    ['empty lines count', '\n\n\n\n', ['\n\n\n', '\n']],
    ['carriage returns stay in their lines', 'a\r\nb\r\n', ['a\r\nb\r\n']],
    ['a chunk ends before it would pass its characters', '0123456789\n0123456789\n0123\n', ['0123456789\n0123456789\n', '0123\n']],
    ['a line longer than a chunk is cut into pieces of its own', `a\n${'x'.repeat(60)}\nb`, ['a\n', 'x'.repeat(25), 'x'.repeat(25), `${'x'.repeat(10)}\n`, 'b']],
    ['a piece is not cut inside a surrogate pair', `${'x'.repeat(24)}😀${'y'.repeat(10)}`, [`${'x'.repeat(24)}`, `😀${'y'.repeat(10)}`]],
  ])('%s', (_, text, expected) => {
    const got = slices(text);
    expect(got).toEqual(expected);
    expect(got.join('')).toBe(text);
  });

  it('cuts a line longer than a row may hold into rows of their own, for text that never wraps', () => {
    const text = `ab\n${'m'.repeat(9)}\nend\n`;
    expect(slices(text, { ...SHAPE, charsPerRow: Infinity, maxLineChars: 4 })).toEqual(['ab\n', 'mmmm', 'mmmm', 'm\n', 'end\n']);
  });

  it('estimates each chunk by its rows, a wrapped line counting a row per row it takes', () => {
    const chunks = chunkText(`short\n${'w'.repeat(25)}\n\n`, { ...SHAPE, maxChars: 100 });
    expect([...chunks.estimate]).toEqual([(1 + 3 + 1) * 10]);
    expect(chunkText('a\nb\n', { ...SHAPE, charsPerRow: Infinity }).estimate[0]).toBe(20);
  });

  it('knows the widest line, a tab counted as eight', () => {
    expect(chunkText('ab\n\tc\nabcd', SHAPE).widest).toBe(9);
  });

  it('numbers the lines beside each chunk, none beside the rest of a cut line', () => {
    const chunks = chunkText(`one\ntwo\nthree\nfour\n${'x'.repeat(30)}\nlast`, SHAPE);
    const numbers = Array.from({ length: chunks.estimate.length }, (_, i) => chunkLineNumbers(chunks, i));
    expect(numbers).toEqual(['1\n2\n3', '4', '5', '', '6']);
  });
});

describe('INI rows', () => {
  const entry = (key: string) => ({ key, value: 'v', comment: null });
  const global = [entry('g1'), entry('g2')];
  const sections = [
    { name: 'window', entries: [entry('w1'), entry('w2')] },
    { name: 'empty', entries: [] },
    { name: 'window', entries: [entry('w3')] },
  ];
  const listed = (collapsed: string[]) => {
    const rows = iniRows(global, sections, new Set(collapsed));
    return Array.from({ length: rows.count }, (_, r) => [rows.section[r], rows.entry[r]]);
  };

  it('the global entries, then each section: its header and its entries while open', () => {
    expect(listed([])).toEqual([
      [GLOBAL, GLOBAL_HEADER],
      [GLOBAL, 0],
      [GLOBAL, 1],
      [0, HEADER],
      [0, 0],
      [0, 1],
      [1, HEADER],
      [1, NO_ENTRIES],
      [2, HEADER],
      [2, 0],
    ]);
  });

  it('sections of one name fold together; without global entries there is no global header', () => {
    expect(listed(['window'])).toEqual([
      [GLOBAL, GLOBAL_HEADER],
      [GLOBAL, 0],
      [GLOBAL, 1],
      [0, HEADER],
      [1, HEADER],
      [1, NO_ENTRIES],
      [2, HEADER],
    ]);
    const rows = iniRows([], sections, new Set(['empty']));
    expect([...rows.entry]).toEqual([HEADER, 0, 1, HEADER, HEADER, 0]);
    expect(headerRow(rows, 2)).toBe(4);
  });
});
