import { describe, expect, test } from 'vitest';
import { chunkOfId, splitMarkdownHtml } from './markdownBlocks';

const para = (i: number) => `<p>Paragraph ${i} ${'words '.repeat(40)}</p>\n`;
const paragraphs = (n: number, from = 0) => Array.from({ length: n }, (_, i) => para(from + i)).join('');

describe('splitMarkdownHtml', () => {
  test.each([
    ['empty', ''],
    ['a short document', '<h1 id="t">T</h1>\n<p>one</p>\n'],
    ['many paragraphs', paragraphs(200)],
    ['a script whose text holds blocks', `${paragraphs(20)}<script>"<p>" + '</script' </script>${paragraphs(20)}`],
    ['an element left open', `<div>${paragraphs(3000)}`],
    ['a stray "<" and bogus tags', `${paragraphs(30)}a < b <!x> <?pi?> </br> <p>${paragraphs(30)}`],
  ])('%s: the chunks joined are the document', (_, html) => {
    expect(splitMarkdownHtml(html).html.join('')).toBe(html);
  });

  test('chunks start before a paragraph or a first- or second-level heading only', () => {
    const blocks = [];
    for (let i = 0; i < 120; i++) blocks.push(i % 3 === 0 ? `<h3 id="h${i}">x</h3>\n<ul>\n<li>a</li>\n</ul>\n` : para(i));
    const { html } = splitMarkdownHtml(blocks.join(''));
    expect(html.length).toBeGreaterThan(3);
    for (const chunk of html.slice(1)) expect(chunk).toMatch(/^<(p|h1|h2)[\s>]/);
  });

  test('nothing inside a comment, a script or an attribute counts as a block', () => {
    const html = `${paragraphs(12)}<!-- <p>${'x'.repeat(9000)}</p> --><p title="<p>">a</p>\n<script><p>${'y'.repeat(9000)}</script>\n${paragraphs(12)}`;
    const { html: chunks } = splitMarkdownHtml(html);
    for (const chunk of chunks) expect(chunk.split('<!--').length).toBe(chunk.split('-->').length);
    expect(chunks.some((chunk) => chunk.includes('<script><p>') && chunk.includes('</script>'))).toBe(true);
  });

  test('an element left open is still cut, so no chunk grows without bound', () => {
    const { html } = splitMarkdownHtml(`<div>${paragraphs(6000)}`);
    expect(html.length).toBeGreaterThan(2);
    expect(Math.max(...html.map((c) => c.length))).toBeLessThan(400_000);
  });

  test('top-level headings are listed with their chunk; estimates grow with the text', () => {
    const html = `<h1 id="top">T</h1>\n${paragraphs(60)}<h2 id="a&amp;b">A</h2>\n${paragraphs(60)}<h2 id='last'>L</h2>\n`;
    const chunks = splitMarkdownHtml(html);
    expect(chunks.headings.map((h) => h.id)).toEqual(['top', 'a&b', 'last']);
    for (const { id, chunk } of chunks.headings) expect(chunks.html[chunk]).toContain(id === 'a&b' ? 'a&amp;b' : id);
    expect(chunks.estimate.length).toBe(chunks.html.length);
    expect(chunks.estimate[0]).toBeGreaterThan(1000);
  });
});

describe('chunkOfId', () => {
  test('finds headings, nested ids and footnotes; an unknown id is -1', () => {
    const html = `${paragraphs(40)}<ul>\n<li id="deep">x</li>\n</ul>\n${paragraphs(40)}<div class="footnote-definition" id="fn-1"><p>note</p></div>\n`;
    const chunks = splitMarkdownHtml(html);
    expect(chunks.html[chunkOfId(chunks, 'deep')]).toContain('id="deep"');
    expect(chunkOfId(chunks, 'fn-1')).toBe(chunks.html.length - 1);
    expect(chunkOfId(chunks, 'nowhere')).toBe(-1);
  });
});
