// The sheet's place in a document drawn whole, as a fraction of its text rather than of its
// height: the block at the top of the view and how much of that block is above it, each block
// weighing its text. A height fraction moves when the document is laid out anew with another
// font size (headings, margins and code keep their sizes while the text grows), and the place
// stored at one size would come back blocks away at another; a text fraction comes back to the
// same block. The end is always 1.

import type { SheetGeometry } from '../sheet';
import { bodyPlaceAt, toBodyPlace, type MarkdownPlace } from './heldBlock';

// A block's margins and its own line count as this much text, so that short blocks weigh too.
const BLOCK_WEIGHT = 40;

export class BlockPlace implements SheetGeometry {
  /** Put back by the sheet as the content settles (its images take their sizes). */
  readonly heldBySheet = true;
  #starts: Float64Array | null = null; // prefix sums of the blocks' weights
  #blocks: Element[] = [];

  constructor(
    private readonly sheet: HTMLElement,
    private readonly body: HTMLElement,
  ) {}

  #weights(): Float64Array {
    if (this.#starts && this.#blocks.length === this.body.children.length) return this.#starts;
    this.#blocks = [...this.body.children];
    const starts = new Float64Array(this.#blocks.length + 1);
    this.#blocks.forEach((block, i) => (starts[i + 1] = starts[i] + BLOCK_WEIGHT + (block.textContent?.length ?? 0)));
    this.#starts = starts;
    return starts;
  }

  // The block's top and height in the sheet's scrolled content.
  #extent(block: Element): { top: number; height: number } {
    const rect = block.getBoundingClientRect();
    return { top: rect.top - this.sheet.getBoundingClientRect().top + this.sheet.scrollTop, height: rect.height };
  }

  fractionAt(): number {
    const { sheet } = this;
    const max = sheet.scrollHeight - sheet.clientHeight;
    if (max <= 0 || sheet.scrollTop <= 0) return 0;
    if (sheet.scrollTop >= max - 1) return 1;
    const starts = this.#weights();
    const blocks = this.#blocks;
    if (blocks.length === 0) return sheet.scrollTop / max;
    // The first block whose bottom lies below the view's top.
    let lo = 0;
    let hi = blocks.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      const { top, height } = this.#extent(blocks[mid]);
      if (top + height <= sheet.scrollTop) lo = mid + 1;
      else hi = mid;
    }
    const { top, height } = this.#extent(blocks[lo]);
    const share = height > 0 ? Math.min(1, Math.max(0, (sheet.scrollTop - top) / height)) : 0;
    const total = starts[blocks.length];
    return Math.min(1, Math.max(0, (starts[lo] + share * (starts[lo + 1] - starts[lo])) / total));
  }

  /** The block at the top of the view, for the document drawn anew after a change on disk. */
  placeAt(): MarkdownPlace | null {
    return bodyPlaceAt(this.sheet, this.body);
  }

  scrollToPlace(place: unknown): void {
    toBodyPlace(this.sheet, this.body, place);
  }

  scrollToFraction(fraction: number, smooth: boolean): void {
    const { sheet } = this;
    const behavior = smooth ? 'smooth' : 'instant';
    const max = Math.max(0, sheet.scrollHeight - sheet.clientHeight);
    const starts = this.#weights();
    const blocks = this.#blocks;
    if (fraction >= 1) return sheet.scrollTo({ top: max, behavior });
    if (fraction <= 0 || blocks.length === 0) return sheet.scrollTo({ top: fraction <= 0 ? 0 : fraction * max, behavior });
    const at = fraction * starts[blocks.length];
    let k = 0;
    while (k < blocks.length - 1 && starts[k + 1] <= at) k++;
    const share = (at - starts[k]) / Math.max(1, starts[k + 1] - starts[k]);
    const { top, height } = this.#extent(blocks[k]);
    sheet.scrollTo({ top: Math.min(max, top + share * height), behavior });
  }
}
