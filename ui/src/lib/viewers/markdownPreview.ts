// The start of a long Markdown document, read from the start of its answer, so that the first
// blocks can be drawn while the rest of the answer is on its way (see `previewAnswer` in the
// bridge). The answer to open_file for a Markdown document begins with its rendered HTML:
//
//   {"ok":true,"value":{"format":"Markdown","data":{"html":"<h1 id=...
//
// The preview is that HTML as far as it has come, up to its last line break (the renderer ends
// a block with one), with no table of contents and no frontmatter yet; anything else gives
// none. It is cleaned and drawn like the document itself, which replaces it once it is whole.
// The runs of raw HTML the document wrote come after the HTML in the answer, so the preview
// knows none: every piece of it is still cleaned, only the isolation of what follows a raw run
// waits for the whole document.
import type { ParsedContent } from '../generated/types';

const HEAD = '{"ok":true,"value":{"format":"Markdown","data":{"html":"';

// The end of a JSON string's body that starts at `from`: its closing quote, or the text's end.
function stringEnd(text: string, from: number): number {
  for (let i = text.indexOf('"', from); i >= 0; i = text.indexOf('"', i + 1)) {
    let backslashes = 0;
    while (text.charCodeAt(i - 1 - backslashes) === 92 /* \ */) backslashes++;
    if (backslashes % 2 === 0) return i;
  }
  return text.length;
}

export function markdownPreview(start: string): Extract<ParsedContent, { format: 'Markdown' }> | null {
  if (!start.startsWith(HEAD)) return null;
  let body = start.slice(HEAD.length, stringEnd(start, HEAD.length));
  // An escape cut short at the end is left for the whole answer.
  body = body.replace(/\\(u[0-9a-fA-F]{0,3})?$/, '');
  if (/(^|[^\\])(\\\\)*\\$/.test(body)) body = body.slice(0, -1);
  let html: string;
  try {
    html = JSON.parse(`"${body}"`) as string;
  } catch {
    return null;
  }
  const end = html.lastIndexOf('\n');
  if (end <= 0) return null;
  return { format: 'Markdown', data: { html: html.slice(0, end + 1), toc: [], frontmatter: null, raw_html: [] } };
}
