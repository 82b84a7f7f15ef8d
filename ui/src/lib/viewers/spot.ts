// A spot inside a drawn element, named so that it is found again once the element is laid out
// anew (another text size, font or width): the path of blocks down to the innermost one at the
// spot, the character that starts the line there, and how far into that line the spot is. A
// height or an offset in pixels would not do: a paragraph that rewraps moves its lines, and a
// list's items rewrap each by its own length.

import { viewportTop } from '../sheet';

export interface Spot {
  /** Child indices from the element down to the innermost block at the spot. */
  path: number[];
  /** The character of that block (counted over its text) that starts the spot's line, or −1. */
  char: number;
  /** How far into that character's line box the spot is, as a share of its height. */
  lineShare: number;
  /** How far into the block the spot is, as a share of its height: when its line is not found. */
  blockShare: number;
  /** Pixels above the block, for a spot in the gap before it. */
  gap: number;
}

const MAX_DEPTH = 32;
// Characters tried after one that is not drawn (white space collapsed away) before giving up.
const UNDRAWN_RUN = 8;

const isInline = (element: Element) => getComputedStyle(element).display.startsWith('inline');

/** Whether `node` holds text of its own beside its blocks (a list item with a list inside). */
function hasOwnText(node: Element): boolean {
  for (const child of node.childNodes) if (child.nodeType === Node.TEXT_NODE && child.textContent?.trim()) return true;
  return false;
}

/**
 * The first drawn child of `node` reaching below `y`, with its index. Blocks stand one below the
 * other (side by side ones, like a row's cells, share their bottom), so it is searched for.
 */
function childAt(node: Element, y: number): [Element, number] | null {
  const children = node.children;
  let low = 0;
  let high = children.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (children[mid].getBoundingClientRect().bottom > y) high = mid;
    else low = mid + 1;
  }
  for (let i = low; i < children.length; i++) {
    const box = children[i].getBoundingClientRect();
    if (box.height > 0 || box.width > 0) return [children[i], i]; // else not drawn
  }
  return null;
}

/** The box of the first drawn character of `text` from `offset` on, within a short run. */
function charBox(text: Text, offset: number, range: Range): DOMRect | null {
  for (let at = offset; at < Math.min(text.length, offset + UNDRAWN_RUN); at++) {
    range.setStart(text, at);
    range.setEnd(text, at + 1);
    const rects = range.getClientRects();
    if (rects.length > 0 && rects[0].height > 0) return rects[0];
  }
  return null;
}

/** The first character of `block` whose line reaches below `y`, with its box; null when none has. */
function lineAt(block: Element, y: number): { char: number; box: DOMRect } | null {
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  let before = 0;
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    range.selectNodeContents(node);
    const whole = range.getBoundingClientRect();
    if (whole.height === 0 || whole.bottom <= y) {
      before += node.length;
      continue;
    }
    // Lines run down the text: the first character whose box reaches below `y`.
    let low = 0;
    let high = node.length - 1;
    while (low < high) {
      const mid = (low + high) >> 1;
      const box = charBox(node, mid, range);
      if (box && box.bottom > y) high = mid;
      else low = mid + 1;
    }
    const box = charBox(node, low, range);
    if (box) return { char: before + low, box };
    before += node.length;
  }
  return null;
}

/** The text node and offset of the `char`th character of `block`'s text. */
function charNode(block: Element, char: number): [Text, number] | null {
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  let left = char;
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    if (left < node.length) return [node, left];
    left -= node.length;
  }
  return null;
}

/** The spot at `y` (a viewport coordinate) inside `root`. */
export function spotAt(root: Element, y: number): Spot {
  const path: number[] = [];
  let node = root;
  for (let depth = 0; depth < MAX_DEPTH; depth++) {
    const found = childAt(node, y);
    if (!found || isInline(found[0])) break;
    const [child, index] = found;
    const top = child.getBoundingClientRect().top;
    // Above the block is its parent's own text, the spot's line, or else the gap before it.
    if (top > y && node !== root && hasOwnText(node)) break;
    path.push(index);
    if (top > y) return { path, char: -1, lineShare: 0, blockShare: 0, gap: top - y };
    node = child;
  }
  const box = node.getBoundingClientRect();
  const blockShare = box.height > 0 ? (y - box.top) / box.height : 0;
  const line = lineAt(node, y);
  if (!line) return { path, char: -1, lineShare: 0, blockShare, gap: 0 };
  return { path, char: line.char, lineShare: (y - line.box.top) / line.box.height, blockShare, gap: 0 };
}

/** Where `spot` is now (a viewport coordinate); null when `root` no longer has its blocks. */
export function spotTop(root: Element, spot: Spot): number | null {
  let node: Element = root;
  for (const index of spot.path) {
    const child: Element | undefined = node.children[index];
    // The block is there and the part of it the spot was in is not (it changed): its top.
    if (!child) return node === root ? null : node.getBoundingClientRect().top;
    node = child;
  }
  const box = node.getBoundingClientRect();
  if (spot.gap > 0) return box.top - spot.gap;
  if (spot.char >= 0) {
    const at = charNode(node, spot.char);
    const line = at ? charBox(at[0], at[1], document.createRange()) : null;
    if (line) return line.top + spot.lineShare * line.height;
  }
  return box.top + spot.blockShare * box.height;
}

/**
 * Keeps what is at the top of `sheet`'s viewport in `body`, a body drawn whole, where it is
 * whenever `body` is laid out anew (its size changes: another text size, font or width). The
 * spot is taken again only when the reader moves the view, so that layouts one after another
 * hold one place. At the top or the end the sheet stays there. Answers what stops it.
 */
export function holdSpot(sheet: HTMLElement, body: HTMLElement): () => void {
  let spot: Spot | null = null;
  let atEnd = false;
  let size = '';
  let placedTop = -1;
  const sizeNow = () => `${body.clientWidth}x${body.offsetHeight}`;
  const take = () => {
    atEnd = sheet.scrollTop > 0 && sheet.scrollTop >= sheet.scrollHeight - sheet.clientHeight - 1;
    spot = sheet.scrollTop > 0 && !atEnd ? spotAt(body, viewportTop(sheet)) : null;
  };
  const restore = () => {
    if (atEnd) sheet.scrollTop = sheet.scrollHeight - sheet.clientHeight;
    else if (spot) {
      const y = spotTop(body, spot);
      if (y !== null) sheet.scrollTop += y - viewportTop(sheet);
    }
  };
  const follow = () => {
    // A scroll event that comes after a new layout but before its notice is not the reader's.
    if (sizeNow() !== size) restore();
    else if (Math.abs(sheet.scrollTop - placedTop) >= 1) take();
    size = sizeNow();
    placedTop = sheet.scrollTop;
  };
  const resized = new ResizeObserver(follow);
  size = sizeNow();
  placedTop = sheet.scrollTop;
  take();
  sheet.addEventListener('scroll', follow, { passive: true });
  resized.observe(body);
  return () => {
    resized.disconnect();
    sheet.removeEventListener('scroll', follow);
  };
}
