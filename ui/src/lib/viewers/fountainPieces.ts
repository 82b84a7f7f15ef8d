// How the screenplay viewer draws its script a part at a time (see chunkWindow.ts). Each element
// is a piece, and an element longer than a piece may hold (a scene written as one long action)
// is cut into pieces of its own, so that no part drawn is much more than a screen. Pieces are
// grouped into chunks, each estimated from its pieces' lines alone.
//
// The space between elements is set on each piece as its top margin only: the larger of the
// element's own space above and the space below the one before, as collapsing margins would
// give. A chunk's height then depends on its pieces alone, and the script looks the same
// whether two elements share a chunk or not.

import type { FountainElement } from '../generated/types';
import { loopInSlices, type Sliced } from './jsonTree';

/** The most characters of one piece; a longer element is cut, at a line break or a space where it can be. */
export const PIECE_CHARS = 2_000;
/** The most pieces and characters of one chunk. */
const CHUNK_PIECES = 48;
const CHUNK_CHARS = 12_000;

/** A line of the script's type, and the characters of it a row holds in each kind's width (13px Courier, 650px page). */
const LINE_PX = 19.5;
const CHARS_PER_ROW: Record<string, number> = { Dialogue: 48, Parenthetical: 35 };
const WIDE_ROW = 75;

/** Space above and below each kind, in em, and the class it is drawn with. */
const KINDS: Record<FountainElement['type'], { className: string; above: number; below: number }> = {
  SceneHeading: { className: 'scene-heading', above: 2, below: 1 },
  Action: { className: 'action', above: 0, below: 1 },
  Character: { className: 'character', above: 1.5, below: 0 },
  Dialogue: { className: 'dialogue', above: 0, below: 0.5 },
  Parenthetical: { className: 'parenthetical', above: 0, below: 0.25 },
  Transition: { className: 'transition', above: 1.5, below: 1.5 },
  Note: { className: 'note', above: 0.5, below: 0.5 },
  PageBreak: { className: 'page-break', above: 2, below: 2 },
};

export interface FountainPieces {
  /** The text each element prints (the cue for a character), empty for a page break. */
  texts: string[];
  kinds: FountainElement['type'][];
  /** Per piece: its element, and where its text starts and ends in the element's. */
  element: Int32Array;
  start: Int32Array;
  end: Int32Array;
  /** Per piece: its top margin in em (0 for the rest of a cut element). */
  above: Float64Array;
  /** Per chunk: its first piece; a last entry, the piece count, ends the last chunk. */
  chunkStart: Int32Array;
  estimate: Float64Array;
  /** The space in em below the last element. */
  below: number;
}

/** Where a piece of `text` from `from` ends: at most `PIECE_CHARS` on, after a line break or a space in its second half if there is one. */
export function pieceEnd(text: string, from: number): number {
  const limit = from + PIECE_CHARS;
  if (limit >= text.length) return text.length;
  const half = from + PIECE_CHARS / 2;
  const newline = text.lastIndexOf('\n', limit - 1);
  if (newline >= half) return newline + 1;
  const space = text.lastIndexOf(' ', limit - 1);
  if (space >= half) return space + 1;
  const code = text.charCodeAt(limit);
  return code >= 0xdc00 && code <= 0xdfff ? limit - 1 : limit; // never inside a surrogate pair
}

function rowsOf(text: string, from: number, to: number, perRow: number): number {
  let rows = 0;
  let at = from;
  while (at < to) {
    const newline = text.indexOf('\n', at);
    const end = newline < 0 || newline >= to ? to : newline;
    rows += Math.max(1, Math.ceil((end - at) / perRow));
    at = end + 1;
  }
  return Math.max(1, rows);
}

/** A column of numbers that grows as pieces are added; `done` gives it at its length. */
class Column<A extends Int32Array | Float64Array> {
  length = 0;
  constructor(
    private values: A,
    private readonly make: (size: number) => A,
  ) {}
  push(value: number): void {
    if (this.length === this.values.length) {
      const grown = this.make(this.values.length * 2 + 16);
      grown.set(this.values);
      this.values = grown;
    }
    this.values[this.length++] = value;
  }
  addToLast(value: number): void {
    this.values[this.length - 1] += value;
  }
  done(): A {
    return this.values.subarray(0, this.length) as A;
  }
}

const ints = (size: number) => new Int32Array(size);
const floats = (size: number) => new Float64Array(size);

/** Builds the pieces and chunks of a script an element at a time; `printed` gives the text a character cue shows. */
function piecesBuilder(count: number, printed: (cue: string) => string) {
  const texts: string[] = [];
  const kinds: FountainElement['type'][] = [];
  // Most elements are one piece each; a cut one makes the columns grow.
  const element = new Column(ints(count + 1), ints);
  const start = new Column(ints(count + 1), ints);
  const end = new Column(ints(count + 1), ints);
  const above = new Column(floats(count + 1), floats);
  const chunkStart = new Column(ints(Math.ceil(count / 8) + 2), ints);
  const estimate = new Column(floats(Math.ceil(count / 8) + 2), floats);
  let below = 0;
  let chunkChars = Infinity;
  let chunkPieces = 0;
  const push = (e: number, from: number, to: number, margin: number, height: number) => {
    if (chunkPieces >= CHUNK_PIECES || chunkChars + (to - from) > CHUNK_CHARS) {
      chunkStart.push(element.length);
      estimate.push(0);
      chunkChars = chunkPieces = 0;
    }
    element.push(e);
    start.push(from);
    end.push(to);
    above.push(margin);
    estimate.addToLast(height);
    chunkChars += to - from;
    chunkPieces++;
  };
  return {
    add(item: FountainElement): void {
      const kind = KINDS[item.type];
      if (!kind) return;
      const text = item.type === 'PageBreak' ? '' : item.type === 'Character' ? printed(item.content.name) : item.content.text;
      texts.push(text);
      kinds.push(item.type);
      const index = texts.length - 1;
      const margin = Math.max(below, kind.above);
      below = kind.below;
      const perRow = CHARS_PER_ROW[item.type] ?? WIDE_ROW;
      const px = 13; // an em of the script's type
      let from = 0;
      do {
        const to = pieceEnd(text, from);
        const first = from === 0;
        const rows = item.type === 'PageBreak' ? 0 : rowsOf(text, from, to, perRow);
        push(index, from, to, first ? margin : 0, rows * LINE_PX + (first ? margin * px : 0));
        from = to;
      } while (from < text.length);
    },
    result(): FountainPieces {
      chunkStart.push(element.length);
      return {
        texts,
        kinds,
        element: element.done(),
        start: start.done(),
        end: end.done(),
        above: above.done(),
        chunkStart: chunkStart.done(),
        estimate: estimate.done(),
        below,
      };
    },
  };
}

/** The pieces and chunks of a script; `printed` gives the text a character cue shows. */
export function fountainPieces(elements: readonly FountainElement[], printed: (cue: string) => string): FountainPieces {
  const builder = piecesBuilder(elements.length, printed);
  for (const item of elements) builder.add(item);
  return builder.result();
}

/** fountainPieces a slice at a time: a script of a million elements does not hold the page up. */
export function fountainPiecesInSlices(elements: readonly FountainElement[], printed: (cue: string) => string, sliceMs = 8): Sliced<FountainPieces> {
  const builder = piecesBuilder(elements.length, printed);
  return loopInSlices(elements.length, (e) => builder.add(elements[e]), () => builder.result(), sliceMs);
}

/** One piece as the page shows it: its kind's paragraph (a rule for a page break), its text as text. */
export function pieceElement(pieces: FountainPieces, piece: number): HTMLElement {
  const index = pieces.element[piece];
  const type = pieces.kinds[index];
  const node = document.createElement(type === 'PageBreak' ? 'hr' : 'p');
  node.className = KINDS[type].className;
  const from = pieces.start[piece];
  const to = pieces.end[piece];
  if (from > 0) node.classList.add('continued');
  if (to < pieces.texts[index].length) node.classList.add('goes-on');
  node.style.marginTop = `${pieces.above[piece]}em`;
  if (type !== 'PageBreak') node.textContent = pieces.texts[index].slice(from, to);
  return node;
}

/** A chunk's element: its pieces in order. */
export function fountainChunkElement(pieces: FountainPieces, chunk: number): HTMLElement {
  const element = document.createElement('div');
  element.className = 'script-chunk';
  for (let piece = pieces.chunkStart[chunk]; piece < pieces.chunkStart[chunk + 1]; piece++) element.append(pieceElement(pieces, piece));
  return element;
}
