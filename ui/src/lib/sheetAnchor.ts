// Where the reader stands in a document, kept across a redraw of its content (the document
// changed on disk): the block at the top of the view, named by the heading it follows and how
// many blocks after that heading it is, with how far it stands from the view's top. A fraction
// of the height would not do: the new content's images have no size yet when it is drawn.

export interface SheetAnchor {
  /** The heading's id; null when the reader is at the very top. */
  heading: string | null;
  /** The heading's distance from the view's top (negative above it). */
  headingOffset: number;
  /** How many blocks after the heading the block at the view's top is, and its distance. */
  step: number;
  blockOffset: number;
}

const HEADINGS = 'h1[id], h2[id], h3[id], h4[id], h5[id], h6[id]';
const AT_TOP = 1;

/** The reader's place in `sheet` as it is drawn now; null when the content has no named heading. */
export function anchorAt(sheet: HTMLElement): SheetAnchor | null {
  if (sheet.scrollTop <= AT_TOP) return { heading: null, headingOffset: 0, step: 0, blockOffset: 0 };
  const headings = [...sheet.querySelectorAll<HTMLElement>(HEADINGS)];
  if (headings.length === 0) return null;
  const viewTop = sheet.getBoundingClientRect().top;
  // The last heading that starts at or above the view's top, else the first one below it.
  let heading = headings[0];
  for (const candidate of headings) {
    if (candidate.getBoundingClientRect().top > viewTop + AT_TOP) break;
    heading = candidate;
  }
  const headingOffset = heading.getBoundingClientRect().top - viewTop;
  let block: Element = heading;
  let step = 0;
  while (block.getBoundingClientRect().bottom <= viewTop && block.nextElementSibling) {
    block = block.nextElementSibling;
    step += 1;
  }
  return { heading: heading.id, headingOffset, step, blockOffset: block.getBoundingClientRect().top - viewTop };
}

/**
 * The scrollTop that brings `anchor` back to where it stood in `sheet` as drawn now; null when
 * its heading is not in the content any more, or not the only one of its id.
 */
export function scrollTopFor(sheet: HTMLElement, anchor: SheetAnchor): number | null {
  if (anchor.heading === null) return 0;
  const named = sheet.querySelectorAll(`[id="${CSS.escape(anchor.heading)}"]`);
  // Headings of the same text share one id: it names no one place then.
  if (named.length !== 1) return null;
  const heading = named[0];
  let block: Element | null = heading;
  for (let i = 0; i < anchor.step && block; i++) block = block.nextElementSibling;
  const [element, offset] = block ? [block, anchor.blockOffset] : [heading, anchor.headingOffset];
  return sheet.scrollTop + element.getBoundingClientRect().top - sheet.getBoundingClientRect().top - offset;
}
