// The open document as plain text: what the sheet shows until the format viewers take over.
// Markdown arrives as HTML; it is read in an inert document (nothing runs, nothing loads) and
// only its text is kept, so no markup from a document reaches the page.

import type { ParsedContent } from './generated/types';
import { lastComponent, withoutExtension } from './paths';
import type { SidebarContext } from './stores/sidebarContext';

export type TextBlock =
  | { kind: 'heading'; level: number; text: string; id: string }
  | { kind: 'paragraph'; text: string }
  | { kind: 'item'; text: string }
  | { kind: 'quote'; text: string }
  | { kind: 'rule' }
  | { kind: 'preformatted'; text: string };

const BLOCK_SELECTOR = 'h1, h2, h3, h4, h5, h6, p, li, blockquote, pre, hr, tr';

function htmlBlocks(html: string): TextBlock[] {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const blocks: TextBlock[] = [];
  for (const element of doc.body.querySelectorAll(BLOCK_SELECTOR)) {
    // Only the outermost block of a nest counts (a paragraph in a quote is the quote's).
    if (element.parentElement?.closest(BLOCK_SELECTOR)) continue;
    const tag = element.tagName.toLowerCase();
    const text = (element.textContent ?? '').replace(/\s+/g, ' ').trim();
    if (tag === 'hr') blocks.push({ kind: 'rule' });
    else if (tag === 'pre') blocks.push({ kind: 'preformatted', text: element.textContent ?? '' });
    else if (!text) continue;
    else if (/^h[1-6]$/.test(tag)) blocks.push({ kind: 'heading', level: Number(tag[1]), text, id: element.id });
    else if (tag === 'li') blocks.push({ kind: 'item', text });
    else if (tag === 'blockquote') blocks.push({ kind: 'quote', text });
    else blocks.push({ kind: 'paragraph', text });
  }
  return blocks;
}

const pre = (text: string): TextBlock[] => [{ kind: 'preformatted', text }];

export function plainTextBlocks(content: ParsedContent): TextBlock[] {
  switch (content.format) {
    case 'Markdown':
      return htmlBlocks(content.data.html);
    case 'Plaintext':
      return pre(content.data.text);
    case 'Code':
    case 'Json':
    case 'Yaml':
      return pre(content.data.raw);
    case 'Csv':
      return pre([content.data.headers, ...content.data.rows].map((row) => row.join('\t')).join('\n'));
    case 'Ini': {
      const lines = content.data.global.map((e) => `${e.key} = ${e.value}`);
      for (const section of content.data.sections) {
        lines.push(`[${section.name}]`, ...section.entries.map((e) => `${e.key} = ${e.value}`));
      }
      return pre(lines.join('\n'));
    }
    case 'Fountain':
      return pre(
        content.data.elements
          .map((el) => (el.type === 'PageBreak' ? '===' : el.type === 'Character' ? el.content.name : el.content.text))
          .join('\n\n'),
      );
    default:
      return [];
  }
}

/**
 * What the stand-in view publishes for the sidebars until the format viewers do: the table of
 * contents of a Markdown document, or the file's facts.
 */
export function standInContext(path: string, content: ParsedContent, scrollToId: (id: string) => void): SidebarContext {
  if (content.format === 'Markdown') {
    return {
      title: 'Table of Contents',
      filePath: path,
      documentTitle: content.data.frontmatter?.title || withoutExtension(lastComponent(path)) || 'Untitled',
      formatId: 'Markdown',
      documentMeta: new Map([['Headings', String(content.data.toc.length)]]),
      activeId: null,
      items: content.data.toc.map((entry) => ({ id: entry.id, label: entry.text, level: entry.level - 1 })),
      onSelect: scrollToId,
    };
  }
  return { title: 'File Info', filePath: path, formatId: content.format, items: [] };
}
