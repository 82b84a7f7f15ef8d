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
  const cell = (text: string) => width(cellFont, text);
  const headerLetters = summedWidths((text) => width(headerFont, text));
  return {
    header: (text) => width(headerFont, text.toUpperCase()) + text.length * HEADER_TRACKING + SORT_ARROW,
    cell,
    roughHeader: (text) => headerLetters(text.toUpperCase()) + text.length * HEADER_TRACKING + SORT_ARROW,
    roughCell: summedWidths(cell),
  };
}

/**
 * A text's width as the sum of its characters' widths, each measured once: no kerning, and
 * a hundred times cheaper than measuring each text, for tables of very many cells.
 */
export function summedWidths(measure: (text: string) => number): (text: string) => number {
  const ascii = new Float64Array(128).fill(-1);
  const other = new Map<number, number>();
  return (text) => {
    let sum = 0;
    for (let i = 0; i < text.length; i++) {
      const code = text.charCodeAt(i);
      if (code < 128) {
        if (ascii[code] < 0) ascii[code] = measure(text[i]);
        sum += ascii[code];
      } else {
        let known = other.get(code);
        if (known === undefined) other.set(code, (known = measure(String.fromCharCode(code))));
        sum += known;
      }
    }
    return sum;
  };
}
