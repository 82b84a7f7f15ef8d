// The one-line summary of the open document in the sheet footer.

import type { ParsedContent } from './generated/types';
import { ROW_CAP } from './viewers/csv';

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1_048_576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1_048_576).toFixed(1)} MB`;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function statusLine(content: ParsedContent | null): string {
  switch (content?.format) {
    case 'Plaintext':
      return `${content.data.line_count} lines · ${content.data.encoding}`;
    case 'Markdown':
      return `${content.data.toc.length} headings`;
    case 'Csv': {
      // Rows the back end left out make the rows shown the file's first, not all of them.
      const { row_count: rows, column_count: cols, rows_left_out: cut, file_row_count: held } = content.data;
      const count = !cut
        ? `${rows.toLocaleString()} rows`
        : held === null
          ? `first ${ROW_CAP.toLocaleString()} rows`
          : `first ${ROW_CAP.toLocaleString()} of ${held.toLocaleString()} rows`;
      return `${count} · ${cols} cols`;
    }
    case 'Json':
      return `depth ${content.data.depth} · ${formatBytes(content.data.size_bytes)}`;
    case 'Yaml':
      return plural(content.data.documents, 'doc');
    case 'Fountain':
      return `${content.data.scene_count} scenes · ~${content.data.page_estimate}pp`;
    case 'Ini':
      return plural(content.data.sections.length + (content.data.global.length > 0 ? 1 : 0), 'section');
    case 'Code':
      return `${content.data.language} · ${content.data.line_count} lines`;
    default:
      return '';
  }
}

