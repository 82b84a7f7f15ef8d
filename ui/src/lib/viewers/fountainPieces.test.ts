// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import type { FountainElement } from '../generated/types';
import { PIECE_CHARS, fountainChunkElement, fountainPieces, fountainPiecesInSlices, pieceEnd } from './fountainPieces';

const scene = (text: string): FountainElement => ({ type: 'SceneHeading', content: { text, scene_number: null } });
const action = (text: string): FountainElement => ({ type: 'Action', content: { text } });
const cue = (name: string): FountainElement => ({ type: 'Character', content: { name } });
const line = (text: string): FountainElement => ({ type: 'Dialogue', content: { text } });
const printed = (name: string) => name.replace(/\s*\^$/, '');

/** Every piece's text, drawn: what the page holds when all its chunks are in. */
function drawnAll(elements: FountainElement[]) {
  const pieces = fountainPieces(elements, printed);
  const nodes = Array.from({ length: pieces.estimate.length }, (_, c) => [...fountainChunkElement(pieces, c).children] as HTMLElement[]).flat();
  return { pieces, nodes };
}

describe('a script in pieces', () => {
  it('draws each element as its kind, with the space between two elements as the larger of the two', () => {
    const { nodes, pieces } = drawnAll([scene('INT. CAFE - DAY'), action('A queue.'), cue('BARISTA ^'), line('Next!'), { type: 'PageBreak' }, { type: 'Transition', content: { text: 'CUT TO:' } }]);
    expect(nodes.map((n) => [n.tagName, n.className, n.textContent, n.style.marginTop])).toEqual([
      ['P', 'scene-heading', 'INT. CAFE - DAY', '2em'],
      ['P', 'action', 'A queue.', '1em'], // the heading's space below
      ['P', 'character', 'BARISTA', '1.5em'],
      ['P', 'dialogue', 'Next!', '0em'],
      ['HR', 'page-break', '', '2em'],
      ['P', 'transition', 'CUT TO:', '2em'],
    ]);
    expect(pieces.below).toBe(1.5);
  });

  it.each([
    ['lines', Array.from({ length: 600 }, (_, i) => `Line ${i} of a scene written as one action.`).join('\n')],
    ['words, no line break', Array.from({ length: 6_000 }, (_, i) => `w${i}`).join(' ')],
    ['one unbroken run', 'x'.repeat(40_000)],
    ['surrogate pairs', '😀'.repeat(10_000)],
  ])('an element longer than a screen (%s) is drawn in pieces that join to its text', (_, text) => {
    const { nodes, pieces } = drawnAll([scene('EXT. FIELD'), action(text), line('After.')]);
    const parts = nodes.filter((n) => n.classList.contains('action'));
    expect(parts.length).toBeGreaterThan(1);
    expect(parts.every((n) => (n.textContent ?? '').length <= PIECE_CHARS)).toBe(true);
    expect(parts.map((n) => n.textContent).join('')).toBe(text);
    // Only the first piece has the element's space above it; the rest continue it.
    expect(parts.map((n) => n.style.marginTop).slice(0, 2)).toEqual(['1em', '0em']);
    expect(parts.slice(1).every((n) => n.classList.contains('continued'))).toBe(true);
    expect(parts.slice(0, -1).every((n) => n.classList.contains('goes-on'))).toBe(true);
    // No chunk holds much more than a few screens of text.
    for (let c = 0; c < pieces.estimate.length; c++) expect((fountainChunkElement(pieces, c).textContent ?? '').length).toBeLessThanOrEqual(12_000 + PIECE_CHARS);
    expect(nodes.at(-1)?.textContent).toBe('After.');
  });

  it('cuts at a line break or a space in the second half of a piece, never inside a surrogate pair', () => {
    const words = 'word '.repeat(1000);
    expect(words[pieceEnd(words, 0) - 1]).toBe(' ');
    const lines = `${'a'.repeat(1500)}\n${'b'.repeat(1500)}`;
    expect(pieceEnd(lines, 0)).toBe(1501);
    const emoji = `x${'😀'.repeat(2000)}`;
    const end = pieceEnd(emoji, 0);
    expect(emoji.codePointAt(end - 2)).toBe(0x1f600);
    expect(pieceEnd('short', 0)).toBe(5);
  });

  it('many short elements are grouped into chunks estimated from their lines', () => {
    const elements = Array.from({ length: 10_000 }, (_, i) => (i % 2 ? line(`Line ${i}`) : cue('A')));
    const { pieces } = drawnAll(elements);
    expect(pieces.chunkStart.at(-1)).toBe(10_000);
    expect(pieces.estimate.length).toBeGreaterThan(100);
    expect(pieces.estimate.every((h) => h > 0 && h < 3000)).toBe(true);
  });

  it('made a slice at a time, a long script has the same pieces, its columns grown past one piece per element', async () => {
    const long = 'word '.repeat(3 * PIECE_CHARS);
    const elements = Array.from({ length: 6_000 }, (_, i) => (i % 500 === 7 ? action(long) : i % 3 ? line(`Line ${i}`) : cue('A ^')));
    const whole = fountainPieces(elements, printed);
    const sliced = await fountainPiecesInSlices(elements, printed, 1).result;
    expect(sliced).toEqual(whole);
    expect(whole.element.length).toBeGreaterThan(elements.length);
    expect(whole.chunkStart.at(-1)).toBe(whole.element.length);
  });

  it('a script without elements has no chunks', () => {
    expect(fountainPieces([], printed).estimate.length).toBe(0);
  });
});
