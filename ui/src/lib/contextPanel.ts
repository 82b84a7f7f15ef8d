// The right sidebar's rules: the filter over long lists, the items' indentation, the footer's
// height while and after a drag, and the card's metadata links.

import { drawnSetting, SETTING_RANGES } from './settings';
import type { SidebarItem } from './stores/sidebarContext';

export const FILTER_FROM = 9; // the filter box shows for more than 8 items
export const DRAG_START = 3;
export const FOOTER_MIN_DRAG = 120;
export const FOOTER_MAX_DRAG = SETTING_RANGES.sidebar_footer_height.max;
export const FOOTER_MIN_SHOWN = SETTING_RANGES.sidebar_footer_height.min;
export const FOOTER_DEFAULT = SETTING_RANGES.sidebar_footer_height.fallback;

export function showsFilter(items: readonly SidebarItem[]): boolean {
  return items.length >= FILTER_FROM;
}

/** The items shown: the filter applies only while its box is shown. */
export function filteredItems(items: readonly SidebarItem[], filter: string): readonly SidebarItem[] {
  if (!showsFilter(items) || filter === '') return items;
  const needle = filter.toLowerCase();
  return items.filter((item) => item.label.toLowerCase().includes(needle));
}

/**
 * A key for each item that no other item of the list shares: items may repeat an id (two INI
 * sections of one name), and a list drawn by id would stop at the second.
 */
export function uniqueItemKeys(items: readonly SidebarItem[]): string[] {
  const seen = new Map<string, number>();
  return items.map((item) => {
    const count = seen.get(item.id) ?? 0;
    seen.set(item.id, count + 1);
    return count === 0 ? item.id : `${item.id}\u0000${count}`;
  });
}

export function itemIndent(level: number | undefined): number {
  return 8 + 14 * (level ?? 0);
}

/**
 * The footer's height: the dragged one while dragging, else the stored one, at least 200 and at
 * most the tallest a drag gives.
 */
export function footerHeight(dragged: number | null, stored: number | undefined): number {
  return dragged ?? drawnSetting('sidebar_footer_height', stored);
}

/**
 * The height for a pointer dy pixels below where the press was, or null until it moved more
 * than 3 px; moving up makes the footer taller. Whole pixels: the settings hold an integer.
 */
export function draggedFooterHeight(startHeight: number, dy: number, started: boolean): number | null {
  if (!started && Math.abs(dy) <= DRAG_START) return null;
  return Math.round(Math.min(FOOTER_MAX_DRAG, Math.max(FOOTER_MIN_DRAG, startHeight - dy)));
}

export interface MetaLink {
  href: string;
  host: string;
}

/** A value starting with http:// or https:// links there, labelled with its host. */
export function metaLink(value: string): MetaLink | null {
  const scheme = /^https?:\/\//.exec(value);
  if (!scheme) return null;
  const rest = value.slice(scheme[0].length);
  const slash = rest.indexOf('/');
  return { href: value, host: slash < 0 ? rest : rest.slice(0, slash) };
}

/** The card's author: the "Author" entry, else "author", else none. */
export function metaAuthor(meta: ReadonlyMap<string, string> | undefined): string {
  return meta?.get('Author') ?? meta?.get('author') ?? '';
}

/** A list this long is drawn only around its viewport; the rows are one line each, of one height. */
export const LIST_WINDOW_FROM = 200;
export const LIST_OVERSCAN = 20;

/** The rows to draw, [first, last), for a list scrolled to `scrollTop`. */
export function listWindow(count: number, scrollTop: number, viewHeight: number, rowHeight: number): { first: number; last: number } {
  if (count < LIST_WINDOW_FROM) return { first: 0, last: count };
  const row = Math.max(1, rowHeight);
  const first = Math.max(0, Math.min(count, Math.floor(scrollTop / row) - LIST_OVERSCAN));
  const last = Math.min(count, Math.ceil((scrollTop + viewHeight) / row) + LIST_OVERSCAN);
  return { first, last: Math.max(first, last) };
}

/** Where to scroll a windowed list so that row `index` is in view, or null when it already is. */
export function scrollToRow(index: number, rowHeight: number, scrollTop: number, viewHeight: number): number | null {
  const top = index * rowHeight;
  if (top < scrollTop) return top;
  if (top + rowHeight > scrollTop + viewHeight) return top + rowHeight - viewHeight;
  return null;
}

/** Rows of the context list a chunk of the window holds, when the list is long enough to be windowed. */
export const LIST_ROWS_PER_CHUNK = 32;

/** The context list cut into chunks for the chunk window: a short list is one chunk, drawn whole. */
export interface ListChunks {
  count: number;
  perChunk: number;
  estimate: Float64Array;
}

export function listChunks(count: number, rowHeight: number): ListChunks {
  const perChunk = count < LIST_WINDOW_FROM ? Math.max(1, count) : LIST_ROWS_PER_CHUNK;
  const estimate = new Float64Array(Math.ceil(count / perChunk));
  for (let i = 0; i < estimate.length; i++) estimate[i] = (Math.min(count, (i + 1) * perChunk) - i * perChunk) * Math.max(1, rowHeight);
  return { count, perChunk, estimate };
}

/** The rows of chunk `index`, as [first, end). */
export function rowsOfChunk(chunks: ListChunks, index: number): [number, number] {
  const first = index * chunks.perChunk;
  return [first, Math.min(chunks.count, first + chunks.perChunk)];
}
