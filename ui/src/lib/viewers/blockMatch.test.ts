import { describe, expect, test } from 'vitest';
import { matchBlock, matchChar, type BlockKey } from './blockMatch';
import { blockKeys, chunkOfBlock, splitMarkdownHtml } from './markdownBlocks';

const h2 = (text: string): BlockKey => ({ kind: 'h2', text });
const h3 = (text: string): BlockKey => ({ kind: 'h3', text });
const p = (text: string): BlockKey => ({ kind: 'p', text });
const ul = (text: string): BlockKey => ({ kind: 'ul', text });

/** A changelog whose every release has the same two headings, "Bug fixes" and "Features". */
function releases(count: number): BlockKey[] {
  const out: BlockKey[] = [{ kind: 'h1', text: 'Changelog' }];
  for (let r = count; r >= 1; r--) {
    out.push(h2(`${r}.0.0`), h3('Bug fixes'), ul(`fix ${r}a\nfix ${r}b`), h3('Features'), ul(`feature ${r}`));
  }
  return out;
}

const old = releases(160);
// The "Bug fixes" heading of release 80, halfway down.
const held = old.findIndex((key) => key.text === '80.0.0') + 1;

describe('matchBlock', () => {
  const cases: { what: string; now: BlockKey[]; index: number; expected: number }[] = [
    { what: 'the same document', now: [...old], index: held, expected: held },
    { what: 'an append after the last block', now: [...old, p('appended')], index: held, expected: held },
    { what: 'a paragraph added at the top', now: [old[0], p('new'), ...old.slice(1)], index: held, expected: held + 1 },
    {
      what: 'a whole release added at the top, with its own repeated headings',
      now: [old[0], h2('161.0.0'), h3('Bug fixes'), ul('fix'), h3('Features'), ul('feature'), ...old.slice(1)],
      index: held,
      expected: held + 5,
    },
    {
      what: 'a word edited in the held block',
      now: old.map((key, i) => (i === held ? h3('Bug Fixes') : key)),
      index: held,
      expected: held,
    },
    {
      what: 'a word edited in the block after the held one (same text, nearest the old place)',
      now: old.map((key, i) => (i === held + 1 ? ul('fix 80a\nfix 80c') : key)),
      index: held,
      expected: held,
    },
    {
      what: 'a block removed above and one added below',
      now: [...old.slice(0, 3), ...old.slice(4, held + 3), p('inserted'), ...old.slice(held + 3)],
      index: held,
      expected: held - 1,
    },
    { what: 'the held block removed: the one now in its place', now: [...old.slice(0, held), ...old.slice(held + 1)], index: held, expected: held },
    { what: 'a document now empty', now: [], index: held, expected: -1 },
  ];
  test.each(cases)('$what', ({ now, index, expected }) => {
    expect(matchBlock(old, index, now)).toBe(expected);
    if (expected >= 0 && now[expected].text === old[index].text) expect(now[expected]).toEqual(old[index]);
  });

  test('a block edited among blocks of its kind goes to the one most like it, not the nearest', () => {
    const before = [p('alpha one'), p('the held paragraph reads on'), p('omega')];
    const after = [p('a new first one'), p('alpha one!'), p('zz'), p('the held paragraph read on'), p('omega')];
    expect(matchBlock(before, 1, after)).toBe(3);
  });
});

describe('matchChar', () => {
  test.each([
    { what: 'before the edit', old: 'one two three', now: 'one TWO! three', char: 2, expected: 2 },
    { what: 'after the edit', old: 'one two three', now: 'one TWO! three', char: 8, expected: 9 },
    { what: 'inside the edit', old: 'one two three', now: 'one xyz three', char: 5, expected: 4 },
    { what: 'the text cut short', old: 'one two three', now: 'one', char: 10, expected: 2 },
  ])('$what', ({ old, now, char, expected }) => expect(matchChar(old, now, char)).toBe(expected));
});

describe('blockKeys', () => {
  test('names every top-level block of a document cut in chunks, each chunk starting at its first block', () => {
    const html = Array.from(
      { length: 400 },
      (_, r) => `<h2 id="v${r}">${r}.0.0</h2><h3 id="bug-fixes">Bug fixes</h3><ul>\n<li>fix &amp; ${r}</li>\n</ul><p>${'words '.repeat(40)}</p>`,
    ).join('\n');
    const chunks = splitMarkdownHtml(html);
    expect(chunks.html.length).toBeGreaterThan(10);
    const keys = blockKeys(chunks);
    expect(keys).toHaveLength(1600);
    expect(keys.slice(4, 7)).toEqual([
      { kind: 'h2', text: '1.0.0' },
      { kind: 'h3', text: 'Bug fixes' },
      { kind: 'ul', text: '\nfix & 1\n' },
    ]);
    let offset = 0;
    chunks.html.forEach((chunk, c) => {
      expect(chunks.blockStarts[chunks.firstBlock[c]]).toBe(offset);
      expect(chunkOfBlock(chunks, chunks.firstBlock[c])).toBe(c);
      offset += chunk.length;
    });
  });
});
