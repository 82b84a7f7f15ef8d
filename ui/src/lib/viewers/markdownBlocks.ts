// A large rendered document is shown a few chunks at a time. This cuts its HTML, once and
// without building any DOM, into chunks of whole top-level blocks, and notes for each chunk an
// estimate of its height and the ids of its top-level headings. The chunks are still the
// document's own HTML: each is cleaned when it is inserted, so the cuts only decide the drawing,
// never what is allowed in. A chunk starts only before a paragraph or a first- or second-level
// heading (no top margin, so a chunk's edge changes no spacing) unless it has grown past a hard
// limit; an element left open by raw HTML is cut there too, and the parser closes it.

import type { BlockKey } from './blockMatch';

export interface MarkdownChunks {
  /** The HTML of each chunk, in document order; joined they are the whole document. */
  html: string[];
  /** A height for each chunk, from its text and blocks alone: the same on every opening. */
  estimate: Float64Array;
  /** Top-level heading ids in document order, with the chunk of each. */
  headings: { id: string; chunk: number }[];
  /** Where each top-level block starts in the joined HTML, in document order. */
  blockStarts: Int32Array;
  /** The index of each chunk's first top-level block: its element children are the blocks from there on. */
  firstBlock: Int32Array;
}

const SOFT_BYTES = 4_000;
const HARD_BYTES = 64_000;
const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const RAW_TEXT = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes', 'noscript']);
const CUT_BEFORE = new Set(['p', 'h1', 'h2']);
// Heights for the estimate: a block's margins and a line of the column for every 70 characters.
const BLOCK_PX = 30;
const TEXT_PX_PER_CHAR = 0.45;

function decodeAttribute(value: string): string {
  if (!value.includes('&')) return value;
  const named: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
  return value.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, ref: string) => {
    if (ref[0] === '#') {
      const code = ref[1] === 'x' || ref[1] === 'X' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return named[ref.toLowerCase()] ?? whole;
  });
}

/** The end of the tag opened at `start` (the index after its ">"), quotes respected. */
export function tagEnd(html: string, start: number): number {
  let quote = 0;
  for (let i = start + 1; i < html.length; i++) {
    const c = html.charCodeAt(i);
    if (quote !== 0) {
      if (c === quote) quote = 0;
    } else if (c === 34 || c === 39) {
      // A quote opens a value only after "=" (with spaces allowed), as the parser reads it.
      let j = i - 1;
      while (j > start && /\s/.test(html[j])) j--;
      if (html[j] === '=') quote = c;
    } else if (c === 62) return i + 1;
  }
  return html.length;
}

function headingId(tag: string): string | null {
  const match = /\sid\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/i.exec(tag);
  if (!match) return null;
  const id = decodeAttribute(match[1] ?? match[2] ?? match[3]);
  return id === '' ? null : id;
}

export function splitMarkdownHtml(html: string): MarkdownChunks {
  const chunks: string[] = [];
  const estimates: number[] = [];
  const headings: { id: string; chunk: number }[] = [];
  const blockStarts: number[] = [];
  const firstBlock: number[] = [0];
  let chunkStart = 0;
  let blocks = 0;
  let text = 0;
  let depth = 0;
  let pos = 0;

  const cut = (at: number) => {
    if (at <= chunkStart) return;
    chunks.push(html.slice(chunkStart, at));
    estimates.push(blocks * BLOCK_PX + text * TEXT_PX_PER_CHAR);
    chunkStart = at;
    firstBlock.push(blockStarts.length);
    blocks = 0;
    text = 0;
  };

  while (pos < html.length) {
    const lt = html.indexOf('<', pos);
    const textEnd = lt < 0 ? html.length : lt;
    text += textEnd - pos;
    if (lt < 0) break;
    if (html.startsWith('<!--', lt)) {
      const close = html.indexOf('-->', lt + 4);
      pos = close < 0 ? html.length : close + 3;
      continue;
    }
    const closing = html.charCodeAt(lt + 1) === 47; /* / */
    const nameStart = lt + (closing ? 2 : 1);
    const name = /^[a-zA-Z][a-zA-Z0-9-]*/.exec(html.slice(nameStart, nameStart + 16))?.[0].toLowerCase();
    if (!name) {
      // "<" that opens no tag is text; "<!" and "<?" are skipped as the parser skips them.
      const bogus = html[lt + 1] === '!' || html[lt + 1] === '?' || closing;
      pos = bogus ? tagEnd(html, lt) : lt + 1;
      if (!bogus) text++;
      continue;
    }
    const end = tagEnd(html, lt);
    if (closing) {
      if (depth > 0) depth--;
      pos = end;
      continue;
    }
    const size = lt - chunkStart;
    if (depth === 0) {
      if ((CUT_BEFORE.has(name) && size >= SOFT_BYTES) || size >= HARD_BYTES) cut(lt);
      blocks++;
      blockStarts.push(lt);
      if (name.length === 2 && name[0] === 'h' && name[1] >= '1' && name[1] <= '6') {
        const id = headingId(html.slice(lt, end));
        if (id !== null) headings.push({ id, chunk: chunks.length });
      }
    } else if (size >= HARD_BYTES * 4 && CUT_BEFORE.has(name) && html[lt - 1] === '\n') {
      // An element left open for this long: cut at a block on a line of its own.
      depth = 0;
      cut(lt);
      blocks++;
      blockStarts.push(lt);
    }
    pos = end;
    if (RAW_TEXT.has(name)) {
      const closer = new RegExp(`</${name}`, 'gi');
      closer.lastIndex = end;
      const close = closer.exec(html)?.index ?? -1;
      pos = close < 0 ? html.length : tagEnd(html, close);
      continue;
    }
    if (!VOID.has(name) && html.charCodeAt(end - 2) !== 47 /* "/>" */) depth++;
  }
  cut(html.length);
  return {
    html: chunks,
    estimate: Float64Array.from(estimates),
    headings,
    blockStarts: Int32Array.from(blockStarts),
    firstBlock: Int32Array.from(firstBlock.slice(0, chunks.length)),
  };
}

/**
 * Each top-level block's name and text, read from the HTML as it is cut (markup dropped, entities
 * read): what names a block when the document is cut anew after a change on disk.
 */
export function blockKeys(chunks: MarkdownChunks): BlockKey[] {
  const html = chunks.html.join('');
  const { blockStarts: starts } = chunks;
  const keys: BlockKey[] = [];
  for (let i = 0; i < starts.length; i++) {
    const piece = html.slice(starts[i], i + 1 < starts.length ? starts[i + 1] : html.length);
    const kind = /^<([a-zA-Z][a-zA-Z0-9-]*)/.exec(piece)?.[1].toLowerCase() ?? '';
    keys.push({ kind, text: decodeAttribute(piece.replace(/<[^>]*>/g, '')) });
  }
  return keys;
}

/** The chunk that holds top-level block `block`. */
export function chunkOfBlock(chunks: MarkdownChunks, block: number): number {
  const { firstBlock } = chunks;
  let chunk = 0;
  while (chunk + 1 < firstBlock.length && firstBlock[chunk + 1] <= block) chunk++;
  return chunk;
}

/** Escapes text for an attribute value the way the renderer writes ids. */
function escapeAttribute(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** The chunk that holds an element with this id (a heading first, then any element), or −1. */
export function chunkOfId(chunks: MarkdownChunks, id: string): number {
  const heading = chunks.headings.find((h) => h.id === id);
  if (heading) return heading.chunk;
  const needles = [`id="${escapeAttribute(id)}"`, `id="${id}"`, `id='${id}'`];
  for (let i = 0; i < chunks.html.length; i++) {
    if (needles.some((needle) => chunks.html[i].includes(needle))) return i;
  }
  return -1;
}
