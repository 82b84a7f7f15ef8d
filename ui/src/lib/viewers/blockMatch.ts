// The block the reader held, found again in the document as it changed on disk. A block is named
// by its kind and its text near its old place, never by a heading's id: headings of the same text
// share one. A change in one place leaves the blocks before it and after it as they were, so the
// blocks both versions share at their start and at their end place the held block exactly; one
// inside the stretch that changed is the block of its text nearest its old place there, or else
// the block of its kind most like it (a word edited in it).

export interface BlockKey {
  /** The element's name: p, h3, ul... */
  kind: string;
  text: string;
}

// How many blocks either side of the expected place are weighed for likeness.
const LIKENESS_REACH = 256;

const same = (a: BlockKey, b: BlockKey) => a.kind === b.kind && a.text === b.text;

/** The lengths of the start and the end that `a` and `b` share, together no longer than either. */
function sharedEnds<T>(a: ArrayLike<T>, b: ArrayLike<T>, equal: (x: T, y: T) => boolean): [number, number] {
  const most = Math.min(a.length, b.length);
  let start = 0;
  while (start < most && equal(a[start], b[start])) start++;
  let end = 0;
  while (end < most - start && equal(a[a.length - 1 - end], b[b.length - 1 - end])) end++;
  return [start, end];
}

/** How alike two texts are, 0 to 1: the share of the longer that their shared start and end cover. */
export function likeness(a: string, b: string): number {
  const longest = Math.max(a.length, b.length);
  if (longest === 0) return 1;
  const [start, end] = sharedEnds(a, b, (x, y) => x === y);
  return (start + end) / longest;
}

/**
 * Where the block at `index` of `old` is in `now`: −1 when `now` has no blocks. A block that is
 * gone gives the block that stands in its place now.
 */
export function matchBlock(old: readonly BlockKey[], index: number, now: readonly BlockKey[]): number {
  if (now.length === 0) return -1;
  if (index < 0 || index >= old.length) return Math.max(0, Math.min(index, now.length - 1));
  const [start, end] = sharedEnds(old, now, same);
  if (index < start) return index;
  if (index >= old.length - end) return index + now.length - old.length;
  // Inside the stretch that changed: [start, stop) of `now`.
  const stop = now.length - end;
  if (stop <= start) return Math.min(start, now.length - 1);
  const expected = Math.min(index, stop - 1);
  const held = old[index];
  for (let d = 0; expected - d >= start || expected + d < stop; d++) {
    if (expected - d >= start && same(now[expected - d], held)) return expected - d;
    if (expected + d < stop && same(now[expected + d], held)) return expected + d;
  }
  let best = expected;
  let bestScore = -1;
  const from = Math.max(start, expected - LIKENESS_REACH);
  const to = Math.min(stop, expected + LIKENESS_REACH + 1);
  for (let i = from; i < to; i++) {
    if (now[i].kind !== held.kind) continue;
    // Of blocks as alike, the nearer one.
    const score = likeness(now[i].text, held.text) - Math.abs(i - expected) / (4 * LIKENESS_REACH);
    if (score > bestScore) [best, bestScore] = [i, score];
  }
  return best;
}

/** Where the character at `char` of `old` is in `now`, the text of the same block after a change. */
export function matchChar(old: string, now: string, char: number): number {
  if (char < 0) return char;
  const [start, end] = sharedEnds(old, now, (x, y) => x === y);
  if (char < start) return char;
  if (char >= old.length - end) return Math.max(0, char + now.length - old.length);
  return Math.min(start, Math.max(0, now.length - 1)); // in what changed: where the change starts
}
