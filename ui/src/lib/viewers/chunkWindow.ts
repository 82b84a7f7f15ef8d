// Only the chunks of a long document near the sheet's viewport are in the page; the body's
// padding stands in for the others, at their measured height once they were drawn and at their
// estimate (scaled by how the drawn ones compared with theirs) before. Whenever heights change
// the content under the top of the viewport stays where it is, so the reader never sees a jump.
// What is there is held as a spot in its chunk (its block, line and how far into it, see spot.ts)
// whenever the reader moves the view, and found again whenever what is drawn is laid out anew: a
// change of the text's size, font or line height, or of the width, moves the chunks' content and
// leaves only the sheet's offset where it was.
//
// The sheet's place is stored as a fraction of the document that does not depend on what has
// been measured: a chunk's share of the estimates and the share of that chunk read. The same
// place therefore gives the same fraction on every opening, and the end is always 1.
//
// What a chunk holds is the viewer's: Markdown blocks, lines of text, rows of a tree. A viewer
// whose rows change (a node opened) replaces the chunks from the first one that changed, and
// the chunks before it keep what was measured of them.

import { sheetOf, useSheetGeometry, viewportTop } from '../sheet';
import { spotAt, spotTop, type Spot } from './spot';

/** What the window needs of a document: an estimated height per chunk. */
export interface Chunked {
  estimate: Float64Array;
}

export interface ChunkWindowParts<C extends Chunked> {
  body: HTMLElement;
  sheet: HTMLElement;
  chunks: C;
  /** The element of one chunk, page-ready; the window marks it with its index. */
  render: (index: number) => HTMLElement;
  /** Told of chunk elements entering and leaving the page. */
  onChange?: (added: HTMLElement[], removed: HTMLElement[]) => void;
}

/** What stays in place: the window brings the anchor's point to the top of the sheet's viewport. */
export interface Anchor {
  /** A chunk, or −1 for what is above the body (left where it is), or the count for what is below it. */
  index: number;
  /** Pixels from the chunk's top (or from its child's top), or a share of its height when `part` is set. */
  delta: number;
  part?: boolean;
  /** An element child of the chunk that `delta` counts from. */
  child?: number;
  /** A spot in the chunk that `delta` counts from, found again in the chunk as it is laid out. */
  spot?: Spot;
}

const END_SLACK = 2;
/**
 * The tallest the body is laid out: the engine holds boxes of some 33 million pixels at most, so
 * a taller document has the chunks not drawn yet squeezed below their estimate to fit.
 */
export const MAX_BODY_PX = 16_000_000;
const MARGIN_AFTER_JUMP_MS = 150;

export class ChunkWindow<C extends Chunked = Chunked> {
  private readonly parts: ChunkWindowParts<C>;
  private count = 0;
  private heights = new Float64Array(0);
  private measured = new Uint8Array(0);
  private tops = new Float64Array(1);
  private stable = new Float64Array(1); // prefix sums of the estimates
  private ratio = 1;
  private ratioUnset = true;
  private shown = new Map<number, HTMLElement>();
  private from = 0;
  private to = 0;
  private updating = false;
  private pinnedToEnd = false;
  private width = -1;
  private jumped = false;
  // What was at the top of the viewport when the reader last moved it, or the end; taken again
  // only when they move it, so that layouts one after another (a key held down) hold one place.
  private held: Anchor | 'end' | null = null;
  private placedTop = 0;
  private marginTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly stops: (() => void)[] = [];

  constructor(parts: ChunkWindowParts<C>, anchor?: Anchor) {
    this.parts = parts;
    this.adopt(parts.chunks, 0);

    const { body, sheet } = parts;
    // The engine's own scroll anchoring would pick something outside the body and move the
    // sheet whenever the padding changes; the window keeps the place itself.
    const anchoring = sheet.style.overflowAnchor;
    sheet.style.overflowAnchor = 'none';
    this.stops.push(() => (sheet.style.overflowAnchor = anchoring));
    const onScroll = () => this.update();
    sheet.addEventListener('scroll', onScroll, { passive: true });
    this.stops.push(() => sheet.removeEventListener('scroll', onScroll));
    // An image that loads, a new width or text of another size changes the heights of what is
    // drawn; a taller viewport needs more of it.
    const onLoad = () => this.update();
    body.addEventListener('load', onLoad, true);
    this.stops.push(() => body.removeEventListener('load', onLoad, true));
    const resize = new ResizeObserver(() => this.update());
    resize.observe(body);
    resize.observe(sheet);
    this.stops.push(() => resize.disconnect());
    this.width = body.clientWidth;
    this.update(anchor);
  }

  /** Takes `chunks` as the document's; the heights measured before chunk `keep` stay. */
  private adopt(chunks: C, keep: number): void {
    const { estimate } = chunks;
    const count = estimate.length;
    keep = Math.max(0, Math.min(keep, count, this.count));
    const heights = Float64Array.from(estimate);
    const measured = new Uint8Array(count);
    heights.set(this.heights.subarray(0, keep));
    measured.set(this.measured.subarray(0, keep));
    this.parts.chunks = chunks;
    this.count = count;
    this.heights = heights;
    this.measured = measured;
    this.tops = new Float64Array(count + 1);
    this.stable = new Float64Array(count + 1);
    for (let i = 0; i < count; i++) this.stable[i + 1] = this.stable[i] + estimate[i];
    this.layoutTops();
  }

  /**
   * The document's chunks from `from` on are new (the ones before it are as they were): the
   * new ones in the page are drawn again, and the anchor (by default what is under the top of
   * the viewport) stays where it is.
   */
  replace(chunks: C, from: number, anchor?: Anchor): void {
    const held = anchor ?? this.anchorAt(this.parts.sheet.scrollTop - this.bodyTop());
    const removed: HTMLElement[] = [];
    for (const [index, element] of this.shown) {
      if (index < from && index < chunks.estimate.length) continue;
      element.remove();
      this.shown.delete(index);
      removed.push(element);
    }
    if (removed.length > 0) this.parts.onChange?.([], removed);
    // The window is drawn again from what stayed: an empty window starts at the first new chunk.
    const kept = [...this.shown.keys()];
    this.from = kept.length > 0 ? Math.min(...kept) : Math.min(from, chunks.estimate.length);
    this.to = kept.length > 0 ? Math.max(...kept) + 1 : this.from;
    this.adopt(chunks, from);
    this.update(held);
  }

  /** Draws a chunk in the page again (its look changed, not its rows); false when it is not in the page. */
  redraw(index: number): boolean {
    const old = this.shown.get(index);
    if (!old) return false;
    // A spot in the old drawing names nothing in the new one: its place is held in pixels.
    if (this.held !== null && this.held !== 'end' && this.held.index === index) {
      this.held = this.anchorAt(this.parts.sheet.scrollTop - this.bodyTop());
    }
    const element = this.make(index);
    old.replaceWith(element);
    this.shown.set(index, element);
    this.parts.onChange?.([element], [old]);
    this.update();
    return true;
  }

  /** The element of a chunk while it is in the page. */
  elementOf(index: number): HTMLElement | undefined {
    return this.shown.get(index);
  }

  destroy(): void {
    if (this.marginTimer !== null) clearTimeout(this.marginTimer);
    for (const stop of this.stops) stop();
    this.parts.onChange?.([], [...this.shown.values()]);
    this.shown.clear();
    this.parts.body.replaceChildren();
    this.parts.body.style.padding = '';
  }

  get chunks(): C {
    return this.parts.chunks;
  }

  /** The chunks in the page, as [first, end). */
  get range(): [number, number] {
    return [this.from, this.to];
  }

  /** The stored measure of the sheet's place: 0 at the top, 1 at the very end. */
  fractionAt(): number {
    const { sheet } = this.parts;
    const max = sheet.scrollHeight - sheet.clientHeight;
    if (max <= 0 || sheet.scrollTop <= 0) return 0;
    if (sheet.scrollTop >= max - END_SLACK) return 1;
    const view = sheet.scrollTop - this.bodyTop();
    if (view <= 0 || this.count === 0) return 0;
    const index = this.chunkAt(view);
    const part = Math.min(1, Math.max(0, (view - this.tops[index]) / Math.max(1, this.heights[index])));
    const total = this.stable[this.count];
    return Math.min(1 - 1e-9, (this.stable[index] + part * (this.stable[index + 1] - this.stable[index])) / Math.max(1, total));
  }

  /** Brings the sheet to a stored fraction; smoothly only over a short way. */
  scrollToFraction(fraction: number, smooth = false): void {
    const { sheet } = this.parts;
    if (fraction >= 1) {
      this.pinnedToEnd = true;
      this.update({ index: Math.max(0, this.count - 1), delta: 1, part: true });
      return;
    }
    this.pinnedToEnd = false;
    if (fraction <= 0) {
      if (smooth && sheet.scrollTop < 2 * sheet.clientHeight) sheet.scrollTo({ top: 0, behavior: 'smooth' });
      else {
        sheet.scrollTop = 0;
        this.update();
      }
      return;
    }
    const goal = fraction * this.stable[this.count];
    const index = this.searchStable(goal);
    const estimate = this.stable[index + 1] - this.stable[index];
    const part = estimate > 0 ? (goal - this.stable[index]) / estimate : 0;
    const top = this.bodyTop() + this.tops[index] + part * this.heights[index];
    if (smooth && Math.abs(top - sheet.scrollTop) < 2 * sheet.clientHeight) {
      sheet.scrollTo({ top, behavior: 'smooth' });
      return;
    }
    this.update({ index, delta: part, part: true });
  }

  /** Makes sure a chunk is in the page, jumping to its top when it is not near; true when it jumped. */
  reveal(index: number): boolean {
    if (index < 0 || index >= this.count) return false;
    if (index >= this.from && index < this.to) return false;
    this.pinnedToEnd = false;
    this.update({ index, delta: 0 });
    return true;
  }

  /**
   * What is at the top of the view, to come back to in this document drawn anew (it changed on
   * disk): a chunk and how far into it, or null at the end, where the reader follows the end.
   */
  placeAt(): Anchor | null {
    const { sheet } = this.parts;
    if (this.pinnedToEnd || (sheet.scrollTop > 0 && sheet.scrollTop >= sheet.scrollHeight - sheet.clientHeight - END_SLACK)) return null;
    return this.anchorAt(sheet.scrollTop - this.bodyTop());
  }

  /** What is at the top of the view as a spot in its chunk where that is drawn, or the end. */
  heldAtTop(): Anchor | 'end' | null {
    return this.placeHeld();
  }

  /** Draws the chunks around the viewport, keeping the anchor (by default what is under its top) in place. */
  update(anchor?: Anchor): void {
    if (this.updating) return;
    this.updating = true;
    try {
      const moved = Math.abs(this.parts.sheet.scrollTop - this.placedTop) >= 1;
      const kept = this.place(anchor);
      if (!kept && (moved || anchor !== undefined || this.held === null)) this.held = this.placeHeld();
      this.placedTop = this.parts.sheet.scrollTop;
    } finally {
      this.updating = false;
    }
  }

  /** Places the window; true when it brought back the place held through a new layout. */
  private place(given?: Anchor): boolean {
    const { sheet } = this.parts;
    if (this.count === 0) {
      this.parts.body.style.padding = '';
      return false;
    }
    const bodyTop = this.bodyTop();
    const atEnd = sheet.scrollTop > 0 && sheet.scrollTop >= sheet.scrollHeight - sheet.clientHeight - END_SLACK;
    // Laid out anew since it was placed, the sheet's offset is no place any more: the place held is.
    const relaid = this.relaidOut();
    const held = given === undefined && relaid ? this.held : null;
    const heldEnd = held === 'end';
    if (!given && !atEnd && !heldEnd) this.pinnedToEnd = false;
    const anchor = given ?? (held !== null && !heldEnd ? held : this.anchorAt(sheet.scrollTop - bodyTop));
    // The estimates are rescaled only on a jump, a new layout or the first drawing: that moves
    // everything above the viewport, and a correction of the sheet's place would end a smooth scroll.
    const rescale = given !== undefined || relaid || this.ratioUnset;
    this.ratioUnset = false;
    for (let pass = 0; pass < 4; pass++) {
      const changed = this.measureShown(rescale);
      // At the end the window reaches a viewport up from the last chunk's bottom.
      const view = this.pinnedToEnd
        ? Math.max(0, this.tops[this.count] - sheet.clientHeight)
        : anchor.index < 0
          ? sheet.scrollTop - bodyTop
          : this.anchorTop(anchor);
      const [from, to] = this.rangeAround(view, sheet.clientHeight, pass === 0);
      if (!changed && from === this.from && to === this.to) break;
      this.show(from, to);
    }
    if (this.jumped) this.drawMarginsLater();
    const body = this.parts.body.style;
    body.paddingTop = `${this.tops[this.from]}px`;
    body.paddingBottom = `${this.tops[this.count] - this.tops[this.to]}px`;
    if (anchor.index < 0 && !this.pinnedToEnd && !heldEnd) return held !== null; // nothing above the body moved
    // A place held comes back even where the new layout left the sheet at its end.
    const toEnd = this.pinnedToEnd || heldEnd || (atEnd && !given && held === null);
    const target = toEnd ? sheet.scrollHeight - sheet.clientHeight : bodyTop + this.anchorTop(anchor);
    // Within a pixel is in place: the sheet's offsets are rounded, and setting it would end a smooth scroll.
    if (Math.abs(sheet.scrollTop - target) >= 1) sheet.scrollTop = target;
    return held !== null;
  }

  /**
   * The chunks to draw for a viewport at `view`: the viewport with a margin either side, so that
   * a scroll finds the next chunks drawn. After a jump (nothing drawn near, judged at the first
   * pass), only the viewport: a fast scroll jumps again with the next frame, and the margins
   * would cost its every frame twice the drawing it shows; they come once the sheet has rested.
   */
  private rangeAround(view: number, height: number, firstPass: boolean): [number, number] {
    const margin = Math.max(400, height * 0.75);
    const from = this.chunkAt(Math.max(0, view - margin));
    const to = Math.min(this.count, this.chunkAt(view + height + margin) + 1);
    if (firstPass) this.jumped = this.shown.size === 0 || to <= this.from || from >= this.to;
    if (!this.jumped) return [from, to];
    return [this.chunkAt(Math.max(0, view)), Math.min(this.count, this.chunkAt(view + height) + 1)];
  }

  /** The margins a jump left out are drawn once the sheet has not jumped for a moment. */
  private drawMarginsLater(): void {
    if (this.marginTimer !== null) clearTimeout(this.marginTimer);
    this.marginTimer = setTimeout(() => {
      this.marginTimer = null;
      this.update();
    }, MARGIN_AFTER_JUMP_MS);
  }

  /**
   * Whether what is drawn was laid out anew since it was last measured: another width (the
   * chunks not drawn are estimated again then) or a drawn chunk of another height.
   */
  private relaidOut(): boolean {
    const width = this.parts.body.clientWidth;
    if (width !== this.width) {
      this.width = width;
      this.measured.fill(0);
      this.ratioUnset = true;
      return true;
    }
    for (const [index, element] of this.shown) {
      if (this.measured[index] && element.offsetHeight !== this.heights[index]) return true;
    }
    return false;
  }

  /** What is at the top of the viewport as the window is placed now, to be held through a new layout. */
  private placeHeld(): Anchor | 'end' | null {
    const { sheet } = this.parts;
    if (this.count === 0) return null;
    const atEnd = sheet.scrollTop > 0 && sheet.scrollTop >= sheet.scrollHeight - sheet.clientHeight - END_SLACK;
    if (this.pinnedToEnd || atEnd) return 'end';
    const anchor = this.anchorAt(sheet.scrollTop - this.bodyTop());
    const element = this.shown.get(anchor.index);
    return element ? { index: anchor.index, delta: 0, spot: spotAt(element, viewportTop(sheet)) } : anchor;
  }

  private anchorTop(anchor: Anchor): number {
    if (anchor.index >= this.count) return this.tops[this.count] + anchor.delta;
    const height = this.heights[anchor.index];
    if (anchor.spot) {
      // Until the chunk is drawn its spot is taken to be at its top; the next pass finds it.
      const element = this.shown.get(anchor.index);
      const at = element ? spotTop(element, anchor.spot) : null;
      const offset = element && at !== null ? at - element.getBoundingClientRect().top : 0;
      return this.tops[anchor.index] + offset + anchor.delta;
    }
    if (anchor.child !== undefined) {
      // Until the chunk is drawn its child is taken to be at its top; the next pass measures it.
      const element = this.shown.get(anchor.index);
      const child = element?.children[anchor.child];
      const offset = element && child ? child.getBoundingClientRect().top - element.getBoundingClientRect().top : 0;
      return this.tops[anchor.index] + offset + anchor.delta;
    }
    return this.tops[anchor.index] + (anchor.part ? anchor.delta * height : Math.min(anchor.delta, height));
  }

  /** What is at `view` pixels into the body, as the page is laid out now. */
  private anchorAt(view: number): Anchor {
    if (view <= 0) return { index: -1, delta: 0 };
    const bodyTop = this.parts.body.getBoundingClientRect().top;
    let drawnEnd = 0;
    for (const [index, element] of this.shown) {
      const box = element.getBoundingClientRect();
      const relative = view - (box.top - bodyTop);
      if (relative >= 0 && relative < box.height) return { index, delta: relative };
      if (index === this.to - 1) drawnEnd = box.bottom - bodyTop;
    }
    // Outside the drawn chunks the padding follows the layout of the last pass.
    const offset = this.to > this.from && view > this.tops[this.from] ? view - drawnEnd + this.tops[this.to] : view;
    if (offset >= this.tops[this.count]) return { index: this.count, delta: offset - this.tops[this.count] };
    const index = this.chunkAt(offset);
    return { index, delta: Math.max(0, offset - this.tops[index]) };
  }

  /** Reads the height of every chunk in the page; true when any differed from what was assumed. */
  private measureShown(rescale: boolean): boolean {
    let changed = false;
    for (const [index, element] of this.shown) {
      const height = element.offsetHeight;
      if (this.measured[index] && this.heights[index] === height) continue;
      this.heights[index] = height;
      this.measured[index] = 1;
      changed = true;
    }
    if (changed) this.layoutTops(rescale);
    return changed;
  }

  private layoutTops(rescale = false): void {
    const { estimate } = this.parts.chunks;
    if (rescale) {
      let real = 0;
      let guessed = 0;
      for (let i = 0; i < this.count; i++) {
        if (!this.measured[i]) continue;
        real += this.heights[i];
        guessed += estimate[i];
      }
      if (guessed > 0 && real > 0) this.ratio = real / guessed;
    }
    let measured = 0;
    let guessed = 0;
    for (let i = 0; i < this.count; i++) {
      if (this.measured[i]) measured += this.heights[i];
      else guessed += estimate[i] * this.ratio;
    }
    // Never to nothing: a viewport over chunks of no height would draw them all at once.
    const squeeze = guessed > 0 && measured + guessed > MAX_BODY_PX ? Math.max(0.02, (MAX_BODY_PX - measured) / guessed) : 1;
    for (let i = 0; i < this.count; i++) {
      if (!this.measured[i]) this.heights[i] = estimate[i] * this.ratio * squeeze;
      this.tops[i + 1] = this.tops[i] + this.heights[i];
    }
  }

  private show(from: number, to: number): void {
    const { body, onChange } = this.parts;
    const removed: HTMLElement[] = [];
    const added: HTMLElement[] = [];
    for (const [index, element] of this.shown) {
      if (index >= from && index < to) continue;
      element.remove();
      this.shown.delete(index);
      removed.push(element);
    }
    const make = (index: number) => {
      const element = this.make(index);
      this.shown.set(index, element);
      added.push(element);
      return element;
    };
    // What stayed is one run of chunks: the new ones go before and after it.
    const kept = [...this.shown.keys()];
    const keptFrom = kept.length > 0 ? Math.min(...kept) : from;
    const keptTo = kept.length > 0 ? Math.max(...kept) + 1 : from;
    const before: HTMLElement[] = [];
    for (let i = from; i < keptFrom; i++) before.push(make(i));
    body.prepend(...before);
    const after: HTMLElement[] = [];
    for (let i = keptTo; i < to; i++) after.push(make(i));
    body.append(...after);
    this.from = from;
    this.to = to;
    if (added.length > 0 || removed.length > 0) onChange?.(added, removed);
  }

  private make(index: number): HTMLElement {
    const element = this.parts.render(index);
    element.dataset.chunk = String(index);
    return element;
  }

  private bodyTop(): number {
    const { body, sheet } = this.parts;
    return body.getBoundingClientRect().top - sheet.getBoundingClientRect().top - sheet.clientTop + sheet.scrollTop;
  }

  /** The chunk at `offset` pixels into the body's content. */
  private chunkAt(offset: number): number {
    return lastAtOrBelow(this.tops, this.count, offset);
  }

  private searchStable(goal: number): number {
    return lastAtOrBelow(this.stable, this.count, goal);
  }
}

/** The last index below `count` whose prefix sum is at most `value` (0 when none is). */
function lastAtOrBelow(sums: Float64Array, count: number, value: number): number {
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (sums[mid] <= value) low = mid;
    else high = mid - 1;
  }
  return Math.max(0, low);
}

/**
 * A window over the sheet that holds `body`, in charge of the sheet's stored place until it is
 * stopped; null when `body` is not in a sheet.
 */
export function sheetWindow<C extends Chunked>(
  parts: Omit<ChunkWindowParts<C>, 'sheet'>,
): { view: ChunkWindow<C>; stop: () => void } | null {
  const sheet = sheetOf(parts.body);
  if (!sheet) return null;
  const view = new ChunkWindow<C>({ ...parts, sheet });
  const stopGeometry = useSheetGeometry({
    fractionAt: () => view.fractionAt(),
    scrollToFraction: (fraction, smooth) => view.scrollToFraction(fraction, smooth),
    placeAt: () => view.placeAt() ?? 'end',
    scrollToPlace: (place) => (place === 'end' ? view.scrollToFraction(1) : view.update(place as Anchor)),
  });
  return {
    view,
    stop: () => {
      stopGeometry();
      view.destroy();
    },
  };
}
