// A long text is drawn a chunk of whole lines at a time (see chunkWindow.ts). This cuts it, in one
// pass and without copying it, into chunks of at most a given number of lines and characters,
// each ending with its line break, and estimates each chunk's height from its lines alone (the
// same on every opening, whatever the sheet's width). A line longer than a chunk may hold (or
// than a row may, for text that never wraps) is cut into pieces of its own; such a piece
// continues the line before it.

import { sheetWindow } from './chunkWindow';

export interface TextShape {
  /** Pixels of one line of the text. */
  lineHeight: number;
  /** Characters of a line that fit one row; a longer line wraps onto more (Infinity: it never wraps). */
  charsPerRow: number;
  /** At most this many lines a chunk. */
  maxLines: number;
  /** At most this many characters a chunk. */
  maxChars: number;
  /** A line longer than this (by default `maxChars`) is cut into pieces of this many characters. */
  maxLineChars?: number;
}

export interface TextChunks {
  text: string;
  /** Where each chunk starts in the text; a last entry, the text's length, ends the last chunk. */
  starts: Float64Array;
  /** The line (counting from 0) each chunk starts on. */
  firstLine: Float64Array;
  /** 1 where a chunk starts inside a line, the rest of a piece cut from the chunk before. */
  continued: Uint8Array;
  /** Each chunk's estimated height. */
  estimate: Float64Array;
  /** The most characters of any line in one chunk, a tab counted as eight. */
  widest: number;
}

const TAB_WIDTH = 8;

/** Line ends before which a piece of a long line may not be cut: inside a surrogate pair. */
function pieceEnd(text: string, at: number): number {
  const code = text.charCodeAt(at);
  return code >= 0xdc00 && code <= 0xdfff && at > 0 ? at - 1 : at;
}

/** Counts the columns of lines in order: it looks for each tab once, however long the text. */
function columnCounter(text: string): (from: number, to: number) => number {
  let tab = text.indexOf('\t');
  return (from, to) => {
    let width = to - from;
    while (tab >= 0 && tab < from) tab = text.indexOf('\t', from);
    while (tab >= 0 && tab < to) {
      width += TAB_WIDTH - 1;
      tab = text.indexOf('\t', tab + 1);
    }
    return width;
  };
}

export function chunkText(text: string, shape: TextShape): TextChunks {
  const starts: number[] = [];
  const firstLine: number[] = [];
  const continued: number[] = [];
  const estimate: number[] = [];
  const rowsOf = (length: number) => (Number.isFinite(shape.charsPerRow) ? Math.max(1, Math.ceil(length / shape.charsPerRow)) : 1);
  const columns = columnCounter(text);
  const piece = Math.min(shape.maxChars, shape.maxLineChars ?? shape.maxChars);
  let widest = 0;
  let rows = 0;
  let lines = 0;
  let chunkStart = -1;
  const close = () => {
    if (chunkStart < 0) return;
    estimate.push(rows * shape.lineHeight);
    chunkStart = -1;
  };
  const open = (at: number, line: number, inside: boolean) => {
    starts.push(at);
    firstLine.push(line);
    continued.push(inside ? 1 : 0);
    chunkStart = at;
    rows = 0;
    lines = 0;
  };

  let pos = 0;
  let line = 0;
  while (pos < text.length) {
    const newline = text.indexOf('\n', pos);
    const end = newline < 0 ? text.length : newline + 1; // the line with its break
    const length = end - pos;
    if (length > piece) {
      // A line too long for a chunk: its pieces are chunks of their own.
      close();
      let at = pos;
      while (at < end) {
        const to = end - at > piece ? pieceEnd(text, at + piece) : end;
        open(at, line, at > pos);
        rows = rowsOf(to - at);
        widest = Math.max(widest, columns(at, to === end && newline >= 0 ? newline : to));
        close();
        at = to > at ? to : end;
      }
    } else {
      if (chunkStart < 0 || lines >= shape.maxLines || end - chunkStart > shape.maxChars) {
        close();
        open(pos, line, false);
      }
      lines++;
      rows += rowsOf(newline < 0 ? length : length - 1);
      widest = Math.max(widest, columns(pos, newline < 0 ? end : newline));
    }
    pos = end;
    line++;
  }
  close();
  starts.push(text.length);
  return {
    text,
    starts: Float64Array.from(starts),
    firstLine: Float64Array.from(firstLine),
    continued: Uint8Array.from(continued),
    estimate: Float64Array.from(estimate),
    widest,
  };
}

/** The text of one chunk. */
export function chunkSlice(chunks: TextChunks, index: number): string {
  return chunks.text.slice(chunks.starts[index], chunks.starts[index + 1]);
}

/** The line numbers beside a chunk, counting from 1: none beside the rest of a line cut into pieces. */
export function chunkLineNumbers(chunks: TextChunks, index: number): string {
  // Counted in the chunk's own text: a piece of a long line has no line break before the line's end.
  const text = chunkSlice(chunks, index);
  let lines = 0;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) lines++;
  if (text.length > 0 && text.charCodeAt(text.length - 1) !== 10) lines++;
  const first = chunks.firstLine[index] + 1;
  const numbers: string[] = [];
  for (let k = 0; k < lines; k++) numbers.push(k === 0 && chunks.continued[index] ? '' : String(first + k));
  return numbers.join('\n');
}

/** A chunk drawn as it is written, in a `pre` of its own. */
export function textChunkElement(chunks: TextChunks, index: number): HTMLElement {
  const pre = document.createElement('pre');
  pre.textContent = chunkSlice(chunks, index);
  return pre;
}

/** Draws the text into `body` a part at a time, as the sheet scrolls; answers what stops it. */
export function drawTextInSheet(body: HTMLElement, chunks: TextChunks): (() => void) | undefined {
  return sheetWindow({ body, chunks, render: (i) => textChunkElement(chunks, i) })?.stop;
}
