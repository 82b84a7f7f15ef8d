// Text widths for the CSV viewer's columns, measured on a canvas in the table's own type, so no
// row has to be in the page to be measured.

import type { TextMeasure } from './csvLayout';

const HEADER_SIZE = 12;
const HEADER_TRACKING = 0.03 * HEADER_SIZE; // letter-spacing: 0.03em
const SORT_ARROW = 14; // the arrow and its margin, kept free so sorting never widens a column

/** Measures in the sans-serif type the page resolves; without a canvas, by a rough character width. */
export function textMeasure(): TextMeasure {
  const context = typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d');
  if (!context) return { header: (text) => text.length * 8 + SORT_ARROW, cell: (text) => text.length * 7.5 };
  const family = getComputedStyle(document.documentElement).getPropertyValue('--font-sans').trim() || 'sans-serif';
  // Setting the canvas's font parses it: it is set only when it changes, as the rows' cells are
  // measured one after another while they are drawn.
  let current = '';
  const width = (font: string, text: string) => {
    if (font !== current) context.font = current = font;
    return context.measureText(text).width;
  };
  const headerFont = `600 ${HEADER_SIZE}px ${family}`;
  const cellFont = `13px ${family}`;
  return {
    header: (text) => width(headerFont, text.toUpperCase()) + text.length * HEADER_TRACKING + SORT_ARROW,
    cell: (text) => width(cellFont, text),
  };
}
