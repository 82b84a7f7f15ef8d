import { describe, expect, it } from 'vitest';
import type { ParsedContent } from './generated/types';
import { documentTitleOf, fitTitleSize, headerFor } from './titles';

const markdown = (title: string | null): ParsedContent => ({
  format: 'Markdown',
  data: { html: '', toc: [], raw_html: [], frontmatter: title === null ? null : { title, date: null, tags: [], source: null, author: null } },
});

describe('title', () => {
  it.each([
    ['no path', null, null, null, ''],
    ['file name without extension', '/docs/notes.v2.md', null, null, 'notes.v2'],
    ['backslash path', 'C:\\Docs\\Work\\plan.md', null, null, 'plan'],
    ['no extension', '/docs/README', null, null, 'README'],
    ['frontmatter title', '/docs/a.md', markdown('My Title'), null, 'My Title'],
    ['Markdown without frontmatter', '/docs/a.md', markdown(null), null, 'a'],
    ['published title first', '/docs/a.md', markdown('My Title'), 'Screenplay', 'Screenplay'],
    ['"Untitled" is passed over', '/docs/a.md', markdown('My Title'), 'Untitled', 'My Title'],
  ] as const)('%s', (_, path, content, published, expected) => {
    expect(documentTitleOf(path, content, published)).toBe(expected);
  });

  it.each([
    [12, 700, 80],
    [200, 300, 36],
    [0, 600, 80],
    [30, 600, 48], // two lines of 17 capitals at 48 px, 96 px high with the capitals' rise
    [17, 700, 56], // one line of 17
    [12, null, 68], // not laid out yet: 600 px
    [20, 10, 36], // an area narrower than one character
  ])('%i characters in %s px are drawn at %i px', (length, width, size) => {
    expect(fitTitleSize(length, width)).toBe(size);
  });

  it.each([
    // scrollTop, sheetTop, large title, small title
    [0, 110, 1, 0],
    [30, 80, 1, 0],
    [45, 65, 0.5, 0.375],
    [60, 50, 0, 1],
    [500, 50, 0, 1],
  ])('scrolled by %i px', (scrollTop, sheetTop, title, small) => {
    const header = headerFor(scrollTop);
    expect(header.sheetTop).toBe(sheetTop);
    expect(header.titleOpacity).toBeCloseTo(title);
    expect(header.smallTitleOpacity).toBeCloseTo(small);
    expect(header.smallTitleOffset).toBeCloseTo((1 - small) * 8);
  });
});
