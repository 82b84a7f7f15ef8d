// The title area: which title a document gets, how large it is drawn, and how the header gives
// way while the sheet scrolls.

import type { ParsedContent } from './generated/types';
import { lastComponent, withoutExtension } from './paths';

/**
 * The title shown for `path`: the viewer's published title unless it is "Untitled", then the
 * Markdown frontmatter's title, then the file name without its extension.
 */
export function documentTitleOf(
  path: string | null,
  content: ParsedContent | null,
  publishedTitle: string | null = null,
): string {
  if (!path) return '';
  if (publishedTitle && publishedTitle !== 'Untitled') return publishedTitle;
  if (content?.format === 'Markdown' && content.data.frontmatter?.title) return content.data.frontmatter.title;
  return withoutExtension(lastComponent(path));
}

export const TITLE_AREA_HEIGHT = 110;
const TITLE_BOTTOM_PADDING = 12;
const LARGEST = 80;
const SMALLEST = 36;

// The mean advance of a bold capital in common sans faces, in em. The title is set in capitals,
// which run far wider than the half-em of mixed text; a smaller figure lets long titles spill
// over the top of the window.
const CAPITAL_ADVANCE_EM = 0.72;

/**
 * The title's font size from its length and the area's width, without measuring text: the
 * largest size from 80 down in steps of 4 at which it takes at most two lines that fit the area.
 */
export function fitTitleSize(length: number, width: number | null): number {
  const w = width ?? 600;
  for (let size = LARGEST; size > SMALLEST; size -= 4) {
    const perLine = Math.floor(w / (size * CAPITAL_ADVANCE_EM));
    const lines = Math.ceil(length / Math.max(1, perLine));
    // The lines sit on the area's 12 px bottom padding; capitals rise a little above a 0.95 line.
    const drawn = lines * size * 0.95 + size * 0.1;
    if (drawn <= TITLE_AREA_HEIGHT - TITLE_BOTTOM_PADDING && lines <= 2) return size;
  }
  return SMALLEST;
}

/** How far a title's ink reaches past its lines, in em of its size (each 0 when it stays within). */
export interface TitleInk {
  above: number; // above the first line's box: marks over capitals
  below: number; // below the last line's box: underscores, commas, descenders
  nextCapitals: number; // from a line's bottom to where the next line's capitals begin
}

const TITLE_LINE_HEIGHT = 0.95;

/**
 * The ink of `text` set in capitals in `font` (a canvas font of size `size` px) about lines
 * `TITLE_LINE_HEIGHT` high, measured on a canvas; null without one. The face's own ascent and
 * descent are centred on each line, as the page lays the line out.
 */
export function titleInk(text: string, font: string, size: number): TitleInk | null {
  const context = typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d');
  if (!context) return null;
  context.font = font;
  const drawn = context.measureText(text.toUpperCase());
  const capital = context.measureText('H');
  const line = TITLE_LINE_HEIGHT * size;
  const baseline = (line - drawn.fontBoundingBoxAscent - drawn.fontBoundingBoxDescent) / 2 + drawn.fontBoundingBoxAscent;
  // A pixel's rounding of the drawn glyphs either way.
  const em = (px: number) => Math.max(0, (px + 1) / size);
  return {
    above: em(drawn.actualBoundingBoxAscent - baseline),
    below: em(drawn.actualBoundingBoxDescent - (line - baseline)),
    nextCapitals: Math.max(0, (baseline - capital.actualBoundingBoxAscent - 1) / size),
  };
}

export interface HeaderState {
  sheetTop: number;
  titleOpacity: number;
  smallTitleOpacity: number;
  smallTitleOffset: number; // px below its resting place
}

/** Over the first 60 px of scrolling the sheet rises, the large title fades out, the small one in. */
export function headerFor(scrollTop: number): HeaderState {
  const sheetTop = Math.max(50, TITLE_AREA_HEIGHT - scrollTop);
  const p = (TITLE_AREA_HEIGHT - sheetTop) / 60;
  const titleOpacity = p < 0.5 ? 1 : Math.max(0, 1 - (p - 0.5) * 2);
  const smallTitleOpacity = p < 0.6 ? 0 : Math.min(1, (p - 0.6) * 2.5);
  return { sheetTop, titleOpacity, smallTitleOpacity, smallTitleOffset: (1 - smallTitleOpacity) * 8 };
}
