// What the Markdown viewer computes from its document: the title and the card's rows, the word
// count, where an image loads from and what a link does.

import type { Frontmatter, TocEntry } from '../generated/types';
import { lastComponent, withoutExtension } from '../paths';

/** Words of the rendered text: every run from "<" to ">" removed, the rest split at white space. */
export function wordCount(html: string): number {
  let words = 0;
  let inTag = false;
  let inWord = false;
  for (let i = 0; i < html.length; i++) {
    const c = html.charCodeAt(i);
    if (inTag) {
      if (c === 62 /* > */) inTag = false;
      continue;
    }
    if (c === 60 /* < */) {
      // A "<" without a closing ">" is text like any other.
      if (html.indexOf('>', i + 1) >= 0) {
        inTag = true;
        continue;
      }
    }
    const space = c === 32 || (c >= 9 && c <= 13) || c === 0xa0 || c === 0x2028 || c === 0x2029 || c === 0xfeff ||
      c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x202f || c === 0x205f || c === 0x3000;
    if (space) inWord = false;
    else if (!inWord) {
      inWord = true;
      words++;
    }
  }
  return words;
}

/** The frontmatter's title, else the file name without its extension, else "Untitled". */
export function markdownTitle(frontmatter: Frontmatter | null, path: string | null): string {
  if (frontmatter?.title) return frontmatter.title;
  if (!path) return 'Untitled';
  const name = lastComponent(path);
  const dot = name.lastIndexOf('.');
  return (dot >= 0 ? name.slice(0, dot) : name) || 'Untitled';
}

/** The rows of the document card's back, in their fixed order. */
export function markdownMeta(
  toc: TocEntry[],
  words: number,
  frontmatter: Frontmatter | null,
  formatCount: (count: number) => string = (count) => count.toLocaleString(),
): Map<string, string> {
  const meta = new Map<string, string>([
    ['Headings', String(toc.length)],
    ['Words', `~${formatCount(words)}`],
  ]);
  if (frontmatter?.date != null) meta.set('Date', frontmatter.date);
  if (frontmatter?.author != null) meta.set('Author', frontmatter.author);
  if (frontmatter?.source != null) meta.set('Source', frontmatter.source);
  if (frontmatter && frontmatter.tags.length > 0) meta.set('Tags', frontmatter.tags.join(', '));
  return meta;
}

export type LinkAction = { kind: 'external'; href: string } | { kind: 'anchor'; id: string } | { kind: 'none' };

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const SCRIPT_SCHEME = /^(javascript|vbscript):/i;

/**
 * "#id" moves within the page; an address with a scheme leaves the page only through the system
 * (`openExternal`, which opens it or shows it); nothing else leaves the page: a relative link or
 * a script address would navigate the window away.
 */
export function linkAction(href: string): LinkAction {
  const target = href.trim();
  if (target.startsWith('#') && target.length > 1) {
    let id = target.slice(1);
    try {
      id = decodeURIComponent(id);
    } catch {
      // An id with a stray "%" is looked up as written.
    }
    return { kind: 'anchor', id };
  }
  if (SCHEME.test(target) && !SCRIPT_SCHEME.test(target)) return { kind: 'external', href: target };
  return { kind: 'none' };
}

/**
 * The file an image of the document loads from: anything but a web or data address is a file
 * beside the document (an absolute path as itself). Null for web and data addresses, and when
 * there is no document.
 */
export function localImagePath(src: string, documentPath: string | null): string | null {
  if (/^(https?:\/\/|data:)/i.test(src) || !documentPath) return null;
  let path = src;
  try {
    path = decodeURIComponent(src);
  } catch {
    // Not percent-encoded after all: the name as written.
  }
  if (path.startsWith('/')) return path;
  const cut = Math.max(documentPath.lastIndexOf('/'), documentPath.lastIndexOf('\\'));
  return `${cut < 0 ? '' : documentPath.slice(0, cut)}/${path}`;
}

/**
 * Where an image loads from: web and data addresses as written, anything else as a file beside
 * the document (an absolute path as itself), through `toFileUrl`. Without a document, as written.
 */
export function imageSource(src: string, documentPath: string | null, toFileUrl: (path: string) => string): string {
  const path = localImagePath(src, documentPath);
  return path === null ? src : toFileUrl(path);
}
