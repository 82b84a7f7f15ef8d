// The welcome document the page shows itself when no command can be called at all.

import type { ParsedContent, TocEntry } from './generated/types';

export const BUILT_IN_WELCOME_PATH = '/preview/Welcome to Doroze.md';

type Block = [tag: string, text: string | string[], id?: string];

const BLOCKS: Block[] = [
  ['h1', 'Welcome to Doroze'],
  ['h2', 'Getting Started', 'getting-started'],
  ['p', 'Doroze is a beautiful document reader that renders your files with care and attention to typography. Open any supported format and enjoy a focused reading experience.'],
  ['h3', 'A Note on Design', 'a-note-on-design'],
  ['p', 'Every detail matters — from the weight of a heading to the rhythm of body text. Good typography disappears, letting the content speak.'],
  ['h4', 'Supported Formats', 'supported-formats'],
  ['ul', ['Markdown with full frontmatter support', 'Plain text with line counts', 'CSV with column detection', 'JSON and YAML viewers', 'Fountain screenplays']],
  ['hr', ''],
  ['h2', 'Themes', 'themes'],
  ['p', 'Choose from four carefully crafted themes, each with its own personality. Switch between them instantly using the palette icon in the bottom bar.'],
  ['blockquote', 'Typography is the craft of endowing human language with a durable visual form.'],
  ['h3', 'Customization', 'customization'],
  ['p', 'Adjust fonts, sizes, and colors to match your reading preferences. Every element responds to your choices — from headings to code blocks.'],
  ['h2', 'Your Documents Are Safe', 'your-documents'],
  ['p', 'Doroze is read-only by design. Your files are never modified. We simply render them beautifully.'],
];

function html(block: Block): string {
  const [tag, text, id] = block;
  if (tag === 'hr') return '<hr>';
  if (tag === 'ul') return `<ul>${(text as string[]).map((item) => `<li>${item}</li>`).join('')}</ul>`;
  if (tag === 'blockquote') return `<blockquote><p>${text}</p></blockquote>`;
  return `<${tag}${id ? ` id="${id}"` : ''}>${text}</${tag}>`;
}

const toc: TocEntry[] = BLOCKS.filter(([tag, , id]) => id && /^h[2-4]$/.test(tag)).map(([tag, text, id]) => ({
  level: Number(tag[1]),
  text: text as string,
  id: id as string,
}));

export function builtInWelcome(): { path: string; content: ParsedContent } {
  return {
    path: BUILT_IN_WELCOME_PATH,
    content: {
      format: 'Markdown',
      data: {
        html: BLOCKS.map(html).join('\n'),
        toc: toc.map((entry) => ({ ...entry })),
        frontmatter: { title: 'Welcome to Doroze', date: '2024-03-15', tags: ['welcome', 'guide'], source: null, author: null },
        raw_html: [],
      },
    },
  };
}
