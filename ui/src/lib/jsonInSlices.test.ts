import { describe, expect, it } from 'vitest';
import { parseJsonInSlices, readJsonInSlices } from './jsonInSlices';

const read = (text: string) => readJsonInSlices(text, () => Promise.resolve());

describe('a JSON text read a slice at a time', () => {
  it.each([
    ['scalars', '[0, -1, 2.5, -3e-2, 1E+3, true, false, null, ""]'],
    ['a bare scalar', ' 42 '],
    ['a bare string', '"text"'],
    ['empty containers', '{"a": {}, "b": [], "c": [[], {}]}'],
    ['escapes', String.raw`["a\"b", "\\", "\\\"", "\n\t\u00e9\ud83d\ude00", "\/", "end\\"]`],
    ['strings with escapes far apart', JSON.stringify(['plain', 'x'.repeat(1000), 'quote " here', 'plain again', 'back \\ slash'])],
    ['nested', JSON.stringify({ ok: true, data: { format: 'Ini', data: { global: [], sections: [{ name: 's', entries: [{ key: 'k', value: 'v', comment: null }] }] } } })],
    ['an answer of many rows', JSON.stringify({ ok: true, value: { rows: Array.from({ length: 2000 }, (_, r) => Array.from({ length: 8 }, (_, c) => `r${r}c${c}`)) } })],
    ['pretty white space', JSON.stringify({ a: [1, { b: 'c' }], d: 'e' }, null, 2).replace(/\n/g, '\r\n\t')],
    ['a duplicate key: the last one holds', '{"a": 1, "a": 2}'],
    ['unicode keys and values', '{"ключ": "значение", "😀": ["é"]}'],
    // Elements read in runs: brackets, commas and escaped quotes in strings across the runs' ends,
    // elements longer than a run, and elements nested deeper than a run is.
    ['runs of elements with brackets in their strings', JSON.stringify(Array.from({ length: 3000 }, (_, i) => ({ t: `a], {"b": [${i}, "\\"`, n: [i, [i, { q: '",]}' }]] })))],
    ['elements longer than a run', JSON.stringify(['short', 'x'.repeat(40_000), { long: 'y,]'.repeat(20_000) }, ['z'.repeat(17_000), 1], 'end'])],
    ['elements nested deeper than a run', JSON.stringify(Array.from({ length: 50 }, (_, i) => JSON.parse('['.repeat(40 + i) + String(i) + ']'.repeat(40 + i))))],
  ])('%s: the same value as the engine reads', async (_, text) => {
    expect(await read(text)).toEqual(JSON.parse(text));
  });

  it('a member named __proto__ is data, not the prototype', async () => {
    const value = (await read('{"__proto__": {"polluted": true}, "a": 1}')) as Record<string, unknown>;
    expect(Object.getPrototypeOf(value)).toBe(Object.prototype);
    expect(Object.keys(value)).toEqual(['__proto__', 'a']);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('nesting of any depth is read without recursion', async () => {
    const depth = 50_000;
    const value = await read('['.repeat(depth) + ']'.repeat(depth));
    let level = 0;
    for (let node = value as unknown[]; node.length > 0; node = node[0] as unknown[]) level++;
    expect(level).toBe(depth - 1);
  });

  it.each([
    ['', 'empty'],
    ['[1,]', 'a trailing comma'],
    ['[,1]', 'a leading comma'],
    ['{"a" 1}', 'no colon'],
    ['{a: 1}', 'an unquoted key'],
    ['[01]', 'a leading zero'],
    ['[1.]', 'a bare point'],
    ['["a]', 'an open string'],
    ['["a\\"]', 'an escaped closing quote'],
    ['["tab\there"]', 'a control character in a string'],
    ['[1] x', 'text after the value'],
    ['[1', 'an open array'],
    ['{"a": 1', 'an open object'],
    ['[tru]', 'a cut word'],
    ['[1 2]', 'no comma'],
  ])('%j (%s) is refused, as the engine refuses it', async (text) => {
    expect(() => JSON.parse(text)).toThrow(SyntaxError);
    await expect(read(text)).rejects.toThrow(SyntaxError);
  });

  it('gives the page its turn while a long text is read', async () => {
    const text = JSON.stringify(Array.from({ length: 20_000 }, (_, i) => ({ name: `s${i}`, entries: [{ key: 'k', value: String(i), comment: null }] })));
    let turns = 0;
    const value = await readJsonInSlices(text, () => {
      turns++;
      return new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(value).toEqual(JSON.parse(text));
    expect(turns).toBeGreaterThan(0);
    // A document's long text, in the answer that carries it, is read by the engine at once.
    const log = JSON.stringify({ ok: true, value: { format: 'Plaintext', data: { text: 'line\n'.repeat(100_000), line_count: 100_000, encoding: 'UTF-8' } } });
    expect(await parseJsonInSlices(log)).toEqual(JSON.parse(log));
    // A short text is read at once, as the engine reads it.
    expect(await parseJsonInSlices('{"a": [1]}')).toEqual({ a: [1] });
    await expect(parseJsonInSlices('{')).rejects.toThrow(SyntaxError);
  });
});
