import { describe, expect, it } from 'vitest';
import type { ParsedContent } from './generated/types';
import { formatBytes, statusLine } from './statusLine';

describe('status line', () => {
  it.each([
    [{ format: 'Plaintext', data: { text: '', line_count: 12, encoding: 'UTF-8' } }, '12 lines · UTF-8'],
    [{ format: 'Markdown', data: { html: '', toc: [{ level: 2, text: 'a', id: 'a' }], frontmatter: null, raw_html: [] } }, '1 headings'],
    [{ format: 'Csv', data: { headers: [], rows: [], row_count: 4321, column_count: 4, rows_left_out: false, file_row_count: null } }, '4,321 rows · 4 cols'],
    [{ format: 'Csv', data: { headers: [], rows: [], row_count: 4999, column_count: 4, rows_left_out: false, file_row_count: null } }, '4,999 rows · 4 cols'],
    // A file of exactly the rows the back end answers is shown whole.
    [{ format: 'Csv', data: { headers: [], rows: [], row_count: 5000, column_count: 4, rows_left_out: false, file_row_count: null } }, '5,000 rows · 4 cols'],
    // Rows left out make the rows shown the file's first, of all it holds where that was counted.
    [{ format: 'Csv', data: { headers: [], rows: [], row_count: 5000, column_count: 4, rows_left_out: true, file_row_count: 5001 } }, 'first 5,000 of 5,001 rows · 4 cols'],
    [{ format: 'Csv', data: { headers: [], rows: [], row_count: 5000, column_count: 4, rows_left_out: true, file_row_count: null } }, 'first 5,000 rows · 4 cols'],
    [{ format: 'Json', data: { raw: '', size_bytes: 2048, depth: 3 } }, 'depth 3 · 2.0 KB'],
    [{ format: 'Yaml', data: { raw: '', documents: 1 } }, '1 doc'],
    [{ format: 'Yaml', data: { raw: '', documents: 2 } }, '2 docs'],
    [{ format: 'Fountain', data: { title_page: {}, elements: [], scene_count: 3, page_estimate: 2 } }, '3 scenes · ~2pp'],
    [{ format: 'Ini', data: { sections: [{ name: 's', entries: [] }], global: [] } }, '1 section'],
    [{ format: 'Ini', data: { sections: [{ name: 's', entries: [] }], global: [{ key: 'k', value: 'v', comment: null }] } }, '2 sections'],
    [{ format: 'Code', data: { language: 'rust', raw: '', line_count: 9 } }, 'rust · 9 lines'],
  ])('%j', (content, text) => expect(statusLine(content as ParsedContent)).toBe(text));

  it.each([
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
  ])('%i bytes read %s', (n, text) => expect(formatBytes(n)).toBe(text));
});
