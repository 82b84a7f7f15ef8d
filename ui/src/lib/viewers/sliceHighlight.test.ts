// The slice highlighter with the real highlighter and a real grammar: chunks in the page first,
// a chunk far down from a clean state at first and from its true state once the pass gets there.
import { beforeAll, describe, expect, it } from 'vitest';
import { loadGrammar } from './highlight';
import { SliceHighlighter } from './sliceHighlight';

// Python in three chunks; a string opened in the first runs through the second into the third.
const CHUNKS = ['x = 1\nTEXT = """\nfirst', 'def inside(): pass\nstill inside', 'end"""\ndef after(): pass'];

function colourOf(tokens: { content: string; color?: string }[][] | undefined, text: string): string | undefined {
  return tokens?.flat().find((token) => token.content.includes(text))?.color;
}

function highlighter(theme: 'github-dark' | 'github-light' = 'github-dark') {
  return loadGrammar('python').then((grammar) => {
    const ready: number[] = [];
    let resolve = () => {};
    let wanted = 0;
    const slices = new SliceHighlighter(grammar, theme, { count: CHUNKS.length, text: (i) => CHUNKS[i] }, (i) => {
      ready.push(i);
      if (ready.length >= wanted) resolve();
    });
    const until = (count: number) =>
      new Promise<void>((done) => {
        wanted = count;
        resolve = done;
        if (ready.length >= count) done();
      });
    return { slices, ready, until };
  });
}

describe('SliceHighlighter', () => {
  // The engine (its WebAssembly) and the grammar load once, before the cases: on a busy machine
  // that alone can outlast a case's time.
  beforeAll(() => loadGrammar('python'), 60_000);

  it('highlights a chunk in the page from its true state, reaching it through the chunks above', async () => {
    const { slices, ready, until } = await highlighter();
    slices.show([1]);
    // First from a clean state (the "def" a keyword), then again from inside the string.
    await until(2);
    expect(ready).toEqual([1, 1]);
    const inString = colourOf(slices.tokens(1), 'def inside');
    slices.show([0]);
    await until(3);
    expect(colourOf(slices.tokens(0), 'first')).toBe(inString);
    expect(slices.tokens(1)).toBeUndefined(); // no longer in the page, not kept
    slices.stop();
  });

  it('a chunk whose true start is known is highlighted once', async () => {
    const { slices, ready, until } = await highlighter();
    slices.show([0, 1, 2]);
    await until(3);
    await new Promise((done) => setTimeout(done, 50));
    expect(ready).toEqual([0, 1, 2]);
    const keyword = colourOf(slices.tokens(2), 'def');
    expect(colourOf(slices.tokens(2), 'end')).toBe(colourOf(slices.tokens(0), 'first'));
    expect(keyword).not.toBe(colourOf(slices.tokens(2), 'end'));
    slices.stop();
  });

  it('each syntax theme has its own colours and its own plain text colour', async () => {
    const dark = await highlighter('github-dark');
    const light = await highlighter('github-light');
    dark.slices.show([0]);
    light.slices.show([0]);
    await Promise.all([dark.until(1), light.until(1)]);
    expect(dark.slices.fg).not.toBe(light.slices.fg);
    expect(colourOf(dark.slices.tokens(0), 'TEXT')).not.toBe(colourOf(light.slices.tokens(0), 'TEXT'));
    dark.slices.stop();
    light.slices.stop();
  });
});
