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

import { firstFieldLines } from './answerStart';

export function markdownPreview(start: string): Extract<ParsedContent, { format: 'Markdown' }> | null {
  const html = firstFieldLines(start, 'Markdown', 'html');
  if (html === null) return null;
  return { format: 'Markdown', data: { html: `${html}\n`, toc: [], frontmatter: null, raw_html: [] } };
}
