// The reader's place in a Markdown body kept across a change on disk: the top-level block at the
// top of the view, named by its place among the blocks and its text (blockMatch.ts), and the spot
// in it (spot.ts). A body drawn whole names its blocks by its element children; one drawn a part
// at a time by the blocks of its cut HTML, whose chunk elements hold them in order.

import { viewportTop } from '../sheet';
import { matchBlock, matchChar, type BlockKey } from './blockMatch';
import type { Anchor, ChunkWindow } from './chunkWindow';
import { blockKeys, chunkOfBlock, type MarkdownChunks } from './markdownBlocks';
import { spotAt, spotTop, type Spot } from './spot';

export interface HeldBlock {
  /** The document's top-level blocks as they were. */
  keys: BlockKey[];
  /** The block at the top of the view. */
  block: number;
  /** The spot in it; its path starts with the block's index among its parent's children. */
  spot: Spot;
}

/** Where `held` is among `keys`, the blocks after the change: the block's index and the spot in it. */
export function heldIn(held: HeldBlock, keys: readonly BlockKey[]): { block: number; spot: Spot } | null {
  const block = matchBlock(held.keys, held.block, keys);
  if (block < 0) return null;
  const { spot } = held;
  // The character counts over the block's own text only when the spot is in no block inside it.
  const char = spot.path.length === 1 ? matchChar(held.keys[held.block]?.text ?? '', keys[block].text, spot.char) : spot.char;
  return { block, spot: { ...spot, char } };
}

/**
 * The place in either way of drawing the body (a change on disk can take a document across from
 * one to the other): the block held, or the window's own anchor where no chunk is drawn at the
 * top, or the top, or the end (where the reader follows the end).
 */
export type MarkdownPlace = { held: HeldBlock } | { anchor: Anchor } | 'top' | 'end';

const heldOf = (place: unknown): HeldBlock | null =>
  typeof place === 'object' && place !== null && 'held' in place ? (place as { held: HeldBlock }).held : null;

const keysOf = (body: Element): BlockKey[] => Array.from(body.children, (child) => ({ kind: child.localName, text: child.textContent ?? '' }));

export function bodyPlaceAt(sheet: HTMLElement, body: HTMLElement): MarkdownPlace | null {
  if (sheet.scrollTop <= 0) return 'top';
  if (sheet.scrollTop >= sheet.scrollHeight - sheet.clientHeight - 1) return 'end';
  const spot = spotAt(body, viewportTop(sheet));
  return spot.path.length > 0 ? { held: { keys: keysOf(body), block: spot.path[0], spot } } : null;
}

export function toBodyPlace(sheet: HTMLElement, body: HTMLElement, place: unknown): void {
  if (place === 'top') sheet.scrollTop = 0;
  else if (place === 'end') sheet.scrollTop = sheet.scrollHeight - sheet.clientHeight;
  const held = heldOf(place);
  const moved = held ? heldIn(held, keysOf(body)) : null;
  if (!moved) return;
  const y = spotTop(body, { ...moved.spot, path: [moved.block, ...moved.spot.path.slice(1)] });
  if (y !== null) sheet.scrollTop += y - viewportTop(sheet);
}

export function windowPlaceAt(view: ChunkWindow<MarkdownChunks>): MarkdownPlace | null {
  const at = view.heldAtTop();
  if (at === null || at === 'end') return at;
  if (!at.spot || at.spot.path.length === 0) return { anchor: at };
  const { chunks } = view;
  const block = chunks.firstBlock[at.index] + at.spot.path[0];
  return { held: { keys: blockKeys(chunks), block, spot: at.spot } };
}

export function toWindowPlace(view: ChunkWindow<MarkdownChunks>, place: unknown): void {
  if (place === 'top') return view.scrollToFraction(0);
  if (place === 'end') return view.scrollToFraction(1);
  if (typeof place === 'object' && place !== null && 'anchor' in place) return view.update((place as { anchor: Anchor }).anchor);
  const held = heldOf(place);
  const { chunks } = view;
  const moved = held ? heldIn(held, blockKeys(chunks)) : null;
  if (!moved) return view.update();
  const chunk = chunkOfBlock(chunks, moved.block);
  const path = [moved.block - chunks.firstBlock[chunk], ...moved.spot.path.slice(1)];
  view.update({ index: chunk, delta: 0, spot: { ...moved.spot, path } });
}
