// Rendered Markdown is a document's own HTML and may be hostile. It is parsed in an inert
// document and cleaned by DOMPurify before any of it reaches the page: no scripts, event
// attributes, frames, objects, forms, style sheets or script addresses survive. Heading and
// footnote ids are kept as written, since the table of contents and "#" links find them by id;
// only the elements that the document itself exposes by name (images, forms, frames, embeds,
// objects) still go through DOMPurify's check against names that would shadow page properties.
//
// A hostile block can spoil only itself. The renderer says which runs of the HTML the document
// wrote itself (`raw`); wherever such a run leaves the parser in a state that would swallow
// what follows (an unclosed template, noscript, comment, raw-text element, foreign element...),
// the HTML is cut before the renderer's next top-level block and each piece is parsed and
// cleaned on its own, so the dropped element takes nothing after it along. Raw HTML that only
// leaves ordinary containers open (a `<details>` around Markdown blocks) is parsed as one.
//
// No element sits fixed or sticky over the window: the document's body contains its own paint
// (the viewer's style), and the cleaning drops every style attribute that gives such a position.
//
// Nothing drawn loads from this machine or a private network (privateAddresses.ts): a picture
// whose address names such a host is dropped while the text is still inert, an image keeping
// its alt text, so a document or a feed cannot make the window call the reader's router. Styles
// and SVG references are read by the engine's own parser (engineCss.ts) and kept in the form it
// read: a style loses the declarations that name such a host, and an SVG paint, clip, mask,
// filter or marker refers only to elements of the document itself.

import purify, { type Config, type DOMPurify, type UponSanitizeAttributeHookEvent } from 'dompurify';
import { tagEnd } from './markdownBlocks';
import { canonicalPosition, cleanStyle, cleanSvgReference, isSvgReference } from './engineCss';
import { namesPrivateHost, srcsetNamesPrivateHost } from '../privateAddresses';

const NAMED_ON_DOCUMENT = new Set(['IMG', 'FORM', 'IFRAME', 'EMBED', 'OBJECT']);

let configured = false;

// A position that takes an element out of the document's flow onto the window, in any casing
// and through CSS escapes ("\66 ixed"): read the way CSS reads it first.
function unescapeCss(text: string): string {
  return text
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/\\([0-9a-fA-F]{1,6})\s?/g, (_, hex: string) => {
      const code = parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
    })
    .replace(/\\(.)/g, '$1');
}
const ESCAPING_POSITION = /position\s*:[^;]*(fixed|sticky)/i;
// The engine's own reading of the position; one it cannot know before drawing (a `var()`) counts.
const ESCAPING_VALUE = /fixed|sticky|var\(/i;

/** Whether a style attribute would lift its element out of the document onto the window. */
export function escapesDocument(style: string): boolean {
  return ESCAPING_POSITION.test(unescapeCss(style)) || ESCAPING_VALUE.test(unescapeCss(canonicalPosition(style)));
}

const CONFIG: Config & { RETURN_DOM_FRAGMENT: true } = {
  RETURN_DOM_FRAGMENT: true,
  FORBID_TAGS: ['style', 'form', 'iframe', 'frame', 'frameset', 'object', 'embed', 'base', 'link', 'meta'],
  FORBID_ATTR: ['formaction', 'action', 'srcdoc'],
};

// The attributes a picture loads from, by how their value names addresses.
const PICTURE_ADDRESS = new Set(['src', 'poster', 'background', 'href', 'xlink:href', 'data']);
const PICTURE_SRCSET = new Set(['srcset', 'imagesrcset']);

/** Whether an attribute would load a picture from a private host. */
function loadsPrivatePicture(name: string, value: string): boolean {
  if (PICTURE_ADDRESS.has(name)) return namesPrivateHost(value);
  return PICTURE_SRCSET.has(name) && srcsetNamesPrivateHost(value);
}

const SVG_NAMESPACE = 'http://www.w3.org/2000/svg';

// Documents repeat a few short styles over and over (a table's alignment on every cell): each is
// read and judged once, the memo bounded in entries and in their length.
const judgedStyles = new Map<string, string | null>();
const MEMO_ENTRIES = 512;
const MEMO_LENGTH = 256;

function judgedStyle(value: string): string | null {
  const known = judgedStyles.get(value);
  if (known !== undefined) return known;
  const cleaned = escapesDocument(value) ? null : cleanStyle(value);
  if (value.length <= MEMO_LENGTH) {
    if (judgedStyles.size >= MEMO_ENTRIES) judgedStyles.clear();
    judgedStyles.set(value, cleaned);
  }
  return cleaned;
}

// A style, and an SVG attribute read as CSS, become what the engine reads of them, judged.
function cleanCssAttribute(node: Element, data: UponSanitizeAttributeHookEvent): void {
  const { attrName: name, attrValue: value } = data;
  let cleaned: string | null;
  if (name === 'style') cleaned = judgedStyle(value);
  else if (node.namespaceURI === SVG_NAMESPACE && isSvgReference(name, value)) cleaned = cleanSvgReference(name, value);
  else return;
  if (cleaned === null) data.keepAttr = false;
  else data.attrValue = cleaned;
}

// A link's own address is no load: it opens only through the system, when followed.
function isLinkAddress(node: Element, name: string): boolean {
  return name === 'href' && ['A', 'AREA'].includes(node.nodeName.toUpperCase());
}

// An image that would load from a private host is its alt text; any other element only loses
// the attribute (a `source` of a picture goes whole).
function dropPrivatePictures(node: Element): void {
  let refused = false;
  for (const { name, value } of [...node.attributes]) {
    if (isLinkAddress(node, name) || !loadsPrivatePicture(name.toLowerCase(), value)) continue;
    node.removeAttribute(name);
    refused = true;
  }
  if (!refused) return;
  const tag = node.nodeName.toUpperCase();
  if (tag === 'IMG') node.replaceWith(node.ownerDocument.createTextNode(node.getAttribute('alt') ?? ''));
  else if (tag === 'SOURCE') node.remove();
}

// The page's one cleaner is the module's own instance (the page has no other use for it), set up
// on first use. Its configuration is set once: given with each call, it would be read again for
// every piece of every document, each time rebuilding the lists of allowed names.
function documentPurifier(): DOMPurify {
  if (configured) return purify;
  purify.addHook('uponSanitizeAttribute', (node, data) => {
    if (data.attrName === 'id' && !NAMED_ON_DOCUMENT.has(node.nodeName.toUpperCase())) data.forceKeepAttr = true;
    cleanCssAttribute(node, data);
  });
  purify.addHook('afterSanitizeAttributes', dropPrivatePictures);
  purify.setConfig(CONFIG);
  configured = true;
  return purify;
}

/**
 * One piece of `isolatedPieces`, parsed and cleaned into a fragment of the page's document. The
 * cleaner parses the text itself, in an inert document of its own (scripts off, nothing loads),
 * and finds that document's body by its tag, never by the name a document's own element can
 * shadow it with (`<form name="body">`, `<img name="body">`).
 */
export function cleanPiece(html: string): DocumentFragment {
  const out = document.createDocumentFragment();
  if (html === '') return out;
  const cleaned = documentPurifier().sanitize(html) as unknown as DocumentFragment | null;
  if (cleaned) out.append(cleaned);
  return out;
}

/** The whole of `html` cleaned, each piece of `isolatedPieces` parsed on its own. */
export function cleanHtml(html: string, raw: readonly number[] = []): DocumentFragment {
  const out = document.createDocumentFragment();
  for (const piece of isolatedPieces(html, raw)) out.append(cleanPiece(piece));
  return out;
}

/** The raw runs that fall within [start, end), moved to offsets from `start`. */
export function rawWithin(raw: readonly number[], start: number, end: number): number[] {
  const out: number[] = [];
  for (let i = 0; i + 1 < raw.length; i += 2) {
    const a = Math.max(raw[i], start);
    const b = Math.min(raw[i + 1], end);
    if (a < b) out.push(a - start, b - start);
  }
  return out;
}

// Elements whose end tag the tokenizer looks for as text: everything up to it is their content.
const RAW_TEXT = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes']);
const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr', 'param', 'keygen']);
// Containers that raw HTML may leave open around the renderer's blocks without harm: their
// content is kept and parsed as usual. Any other element left open ends the piece.
const BENIGN = new Set([
  'a', 'abbr', 'article', 'aside', 'b', 'bdi', 'bdo', 'big', 'blockquote', 'center', 'cite', 'code', 'dd', 'del', 'details',
  'dfn', 'div', 'dl', 'dt', 'em', 'figcaption', 'figure', 'font', 'footer', 'header', 'i', 'ins', 'kbd', 'li', 'main', 'mark',
  'nav', 'ol', 'p', 'q', 's', 'samp', 'section', 'small', 'span', 'strike', 'strong', 'sub', 'summary', 'sup', 'tt', 'u', 'ul',
  'var',
]);

const TAG_NAME = /^[a-zA-Z][^\s/>]*/;

type Mode = 'data' | 'comment' | 'plaintext' | 'tag' | { rawText: string };

/**
 * Cuts `html` into pieces to be parsed apart: before a top-level block of the renderer wherever
 * the raw HTML before it left the parser in a swallowing state, and otherwise, at clean
 * top-level boundaries, once a piece holds `soft` characters (so a long document is cleaned a
 * piece at a time). Joined, the pieces are `html`.
 */
export function isolatedPieces(html: string, raw: readonly number[], soft = 16_000): string[] {
  const pieces: string[] = [];
  let pieceStart = 0;
  let rendererDepth = 0;
  // The tokenizer as the browser's, over the raw runs: what it is inside, what they left open.
  let mode: Mode = 'data';
  let open: string[] = [];

  const cut = (at: number) => {
    if (at > pieceStart) pieces.push(html.slice(pieceStart, at));
    pieceStart = at;
  };
  // A top-level block of the renderer, or a raw block, starts at `at`.
  const boundary = (at: number) => {
    while (open.length > 0 && open[open.length - 1] === 'p') open.pop(); // a new block ends a paragraph
    const swallowing = mode !== 'data' || open.some((name) => !BENIGN.has(name));
    if (swallowing) {
      cut(at);
      mode = 'data';
      open = [];
    } else if (open.length === 0 && at - pieceStart >= soft) cut(at);
  };

  // The renderer's own markup is well-formed: its top-level tags are the blocks.
  const rendererRun = (from: number, to: number) => {
    for (let lt = html.indexOf('<', from); lt >= 0 && lt < to; lt = html.indexOf('<', lt + 1)) {
      const closing = html[lt + 1] === '/';
      if (closing) {
        rendererDepth = Math.max(0, rendererDepth - 1);
        continue;
      }
      const name = TAG_NAME.exec(html.slice(lt + 1, lt + 24))?.[0].toLowerCase() ?? '';
      if (rendererDepth === 0) boundary(lt);
      const end = tagEnd(html, lt);
      if (!VOID.has(name) && html[end - 2] !== '/') rendererDepth++;
    }
  };

  const rawRun = (from: number, to: number) => {
    if (rendererDepth === 0) boundary(from);
    let pos = from;
    while (pos < to) {
      if (mode === 'plaintext' || mode === 'tag') return; // nothing ends these but a cut
      if (mode === 'comment') {
        const close = /--!?>/g;
        close.lastIndex = pos;
        const end = close.exec(html);
        if (!end || end.index >= to) return;
        mode = 'data';
        pos = end.index + end[0].length;
        continue;
      }
      if (typeof mode === 'object') {
        const closer = new RegExp(`</${mode.rawText}(?=[\\t\\n\\f />])`, 'gi');
        closer.lastIndex = pos;
        const end = closer.exec(html);
        if (!end || end.index >= to) return;
        mode = 'data';
        pos = end.index;
        continue;
      }
      const lt = html.indexOf('<', pos);
      if (lt < 0 || lt >= to) return;
      if (html.startsWith('<!--', lt)) {
        const empty = /^<!--->?/.exec(html.slice(lt, lt + 6));
        if (empty && html[lt + empty[0].length - 1] === '>') {
          pos = lt + empty[0].length;
        } else {
          mode = 'comment';
          pos = lt + 4;
        }
        continue;
      }
      const closing = html[lt + 1] === '/';
      const name = TAG_NAME.exec(html.slice(lt + (closing ? 2 : 1), lt + 40))?.[0].toLowerCase();
      const bogus = !name && (html[lt + 1] === '!' || html[lt + 1] === '?' || closing);
      if (!name && !bogus) {
        pos = lt + 1; // a lone "<" is text
        continue;
      }
      const end = tagEnd(html, lt);
      if (end > to) {
        mode = 'tag'; // a tag left open takes what follows as its attributes
        return;
      }
      pos = end;
      if (!name) continue; // "<!", "<?" and "</" without a name are bogus comments up to ">"
      if (closing) {
        const at = open.lastIndexOf(name);
        if (at >= 0) open.length = at;
      } else if (name === 'plaintext') mode = 'plaintext';
      else if (RAW_TEXT.has(name)) mode = { rawText: name };
      else if (!VOID.has(name) && html[end - 2] !== '/') open.push(name);
    }
  };

  let at = 0;
  for (let i = 0; i + 1 < raw.length; i += 2) {
    const start = Math.max(at, Math.min(raw[i], html.length));
    const end = Math.max(start, Math.min(raw[i + 1], html.length));
    rendererRun(at, start);
    rawRun(start, end);
    at = end;
  }
  rendererRun(at, html.length);
  cut(html.length);
  return pieces;
}
