import { describe, expect, it } from 'vitest';
import { imageSource, linkAction, markdownMeta, markdownTitle, wordCount } from './markdown';

const asset = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;

describe('image sources', () => {
  it.each([
    ['a relative image loads from the document folder', 'img/b.png', '/docs/a.md', asset('/docs/img/b.png')],
    ['a Windows document path', 'img/b.png', 'C:\\Docs\\a.md', asset('C:\\Docs/img/b.png')],
    ['a percent-encoded name', 'my%20pic.png', '/docs/a.md', asset('/docs/my pic.png')],
    ['an absolute path is that file', '/srv/pic.png', '/docs/a.md', asset('/srv/pic.png')],
    ['web images stay', 'https://example.com/x.png', '/docs/a.md', 'https://example.com/x.png'],
    ['plain web images stay', 'http://example.com/x.png', '/docs/a.md', 'http://example.com/x.png'],
    ['data images stay', 'data:image/png;base64,AAAA', '/docs/a.md', 'data:image/png;base64,AAAA'],
    ['without a document as written', 'img/b.png', null, 'img/b.png'],
  ])('%s', (_, src, doc, expected) => expect(imageSource(src, doc, asset)).toBe(expected));
});

describe('links', () => {
  it.each([
    ['https://example.com/a', { kind: 'external', href: 'https://example.com/a' }],
    ['HTTP://example.com', { kind: 'external', href: 'HTTP://example.com' }],
    ['mailto:ann@example.com', { kind: 'external', href: 'mailto:ann@example.com' }],
    ['#intro', { kind: 'anchor', id: 'intro' }],
    ['#gr%C3%B6%C3%9Fe', { kind: 'anchor', id: 'größe' }],
    ['#', { kind: 'none' }],
    ['javascript:alert(1)', { kind: 'none' }],
    [' javascript:alert(1)', { kind: 'none' }],
    ['VBScript:x', { kind: 'none' }],
    ['other.md', { kind: 'none' }],
    ['./a:b.md', { kind: 'none' }],
    // Addresses the system will not open are shown to the reader instead.
    ['file:///etc/passwd', { kind: 'external', href: 'file:///etc/passwd' }],
    ['doroze://localhost/', { kind: 'external', href: 'doroze://localhost/' }],
    ['tel:123', { kind: 'external', href: 'tel:123' }],
  ])('%s', (href, action) => expect(linkAction(href)).toEqual(action));
});

describe('the document card', () => {
  it.each([
    ['<p>One two</p>\n<p>three</p>', 3],
    ['<h2 id="a">Title</h2>\n<p>x&amp;y  z</p>', 3],
    ['<p>joined</p><p>blocks</p>', 1],
    ['<p>a<br>b</p>', 1],
    ['', 0],
    ['1 < 2', 3],
  ])('%j has %i words', (html, n) => expect(wordCount(html)).toBe(n));

  it.each([
    [{ title: 'Plan', date: null, tags: [], source: null, author: null }, '/d/x.md', 'Plan'],
    [{ title: '', date: null, tags: [], source: null, author: null }, '/d/report.final.md', 'report.final'],
    [null, '/d/README', 'README'],
    [null, '/d/.md', 'Untitled'],
    [null, null, 'Untitled'],
  ])('%j at %s is titled %s', (frontmatter, path, title) => expect(markdownTitle(frontmatter, path)).toBe(title));

  it('lists the rows in their order, only those present', () => {
    const toc = [{ level: 1, text: 'A', id: 'a' }];
    const meta = markdownMeta(toc, 12345, { title: 'T', date: '2025-03-05', tags: ['x', 'y'], source: null, author: 'Ann' });
    expect([...meta]).toEqual([
      ['Headings', '1'],
      ['Words', '~12,345'],
      ['Date', '2025-03-05'],
      ['Author', 'Ann'],
      ['Tags', 'x, y'],
    ]);
    expect([...markdownMeta([], 0, null)]).toEqual([['Headings', '0'], ['Words', '~0']]);
  });
});
