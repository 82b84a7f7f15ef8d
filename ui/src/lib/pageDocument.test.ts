// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { MUTATION_PATTERNS, rendered } from '../testing/mutationPatterns';
import { preparePageDocument, type PageImages } from './pageDocument';
import hostileCss from '../../testdata/hostile-css.json';

// The back end's page, cut down: its head and the document's body in the template's frame, the
// body element saying where the document's own HTML is when it holds any, and whether the
// document lies in the feed store.
const page = (body: string, raw: number[] = [], ownPictures = false) =>
  `<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>Note</title>\n<link rel="stylesheet" href="https://fonts.example/css2">\n<style>\n  body { color: #111; }\n</style>\n</head>\n<body${raw.length > 0 ? ` data-raw-html="${raw.join(',')}"` : ''}${ownPictures ? ' data-own-pictures' : ''}>\n${body}\n</body>\n</html>`;

const png = new Blob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], { type: 'image/png' });

function images(files: Record<string, Blob>, budget = 1024, perImage = 1024): PageImages & { asked: string[] } {
  const asked: string[] = [];
  return {
    asked,
    budget,
    perImage,
    fetchImage: async (path) => {
      asked.push(path);
      return files[path] ?? null;
    },
  };
}

const hostile = `<h1>Note</h1>
<script>window.ran = 1</script>
<p onclick="window.ran = 2"><a href="javascript:window.ran = 3">link</a> text</p>
<img src="img/dot.png" onerror="window.ran = 4">
<div><noscript><p title="</noscript><img src=x onerror=alert(1)>">
<h2>After</h2>`;

describe('the exported and printed page', () => {
  it('is cleaned as the view is, keeping the template head', async () => {
    const out = await preparePageDocument(page(hostile), '/docs/note.md', images({ '/docs/img/dot.png': png }), false);
    expect(out.slice(0, out.indexOf('<body>'))).toBe(page('').slice(0, page('').indexOf('<body>')));
    expect(out).toContain('<style>\n  body { color: #111; }\n</style>');
    expect(out).toContain('href="https://fonts.example/css2"');
    expect(out).not.toMatch(/<script|onclick|onerror|javascript:/i);
    expect(out).toContain('<h1>Note</h1>');
    expect(out).toContain('link</a> text');
    expect(out.endsWith('</body>\n</html>')).toBe(true);
  });

  it('embeds local images within the budget and leaves the others without an address', async () => {
    const big = new Blob([new Uint8Array(2000)], { type: 'image/png' });
    const files = images({ '/docs/img/dot.png': png, '/srv/big.png': big, '/docs/notes.txt': new Blob(['x'], { type: 'text/plain' }) });
    const body = '<p><img src="img/dot.png"> <img src="/srv/big.png"> <img src="notes.txt" alt="notes"> <img src="my%20pic.png"> <img src="https://example.com/a.png"></p>';
    const out = await preparePageDocument(page(body), '/docs/note.md', files, false);
    const srcs = [...out.matchAll(/<img([^>]*)>/g)].map((m) => m[1]);
    expect(srcs).toEqual([' src="data:image/png;base64,iVBORw0KGgo="', '', ' alt="notes"', '', ' src="https://example.com/a.png"']);
    expect(out).not.toContain('file:');
    expect(files.asked).toEqual(['/docs/img/dot.png', '/srv/big.png', '/docs/notes.txt', '/docs/my pic.png']);
  });

  it("of a stored article embeds only the article folder's own pictures", async () => {
    const article = '/feeds/news/2024-03-01-entry/article.md';
    const files = images({
      '/feeds/news/2024-03-01-entry/images/a.thumb.jpg': png,
      '/home/reader/photo.png': png,
      '/feeds/news/2024-03-01-entry/../2024-03-02-other/images/b.thumb.jpg': png,
      '/feeds/news/other.png': png,
    });
    const body =
      '<p><img src="images/a.thumb.jpg" alt="Own"> <img src="/home/reader/photo.png" alt="Home"> <img src="../2024-03-02-other/images/b.thumb.jpg" alt="Up"> <img src="%2e%2e/other.png" alt="Encoded"> <img src="/feeds/news/2024-03-01-entry/images/a.thumb.jpg" alt="Absolute"></p>';
    const out = await preparePageDocument(page(body), article, { ...files, ownFolderOnly: true }, false);
    const srcs = [...out.matchAll(/<img([^>]*)>/g)].map((m) => m[1]);
    expect(srcs).toEqual([
      ' src="data:image/png;base64,iVBORw0KGgo=" alt="Own"',
      ' alt="Home"',
      ' alt="Up"',
      ' alt="Encoded"',
      ' src="data:image/png;base64,iVBORw0KGgo=" alt="Absolute"',
    ]);
    expect(files.asked).toEqual(['/feeds/news/2024-03-01-entry/images/a.thumb.jpg', '/feeds/news/2024-03-01-entry/images/a.thumb.jpg']);
  });

  // The back end knows the feed store's folder: its mark alone holds the page to the article's
  // folder, for an article opened before its feed's list is loaded here.
  it.each([
    ['the mark', true, [' src="data:image/png;base64,iVBORw0KGgo=" alt="Own"', ' alt="Home"', ' alt="Up"']],
    ['no mark', false, [' src="data:image/png;base64,iVBORw0KGgo=" alt="Own"', ' src="data:image/png;base64,iVBORw0KGgo=" alt="Home"', ' src="data:image/png;base64,iVBORw0KGgo=" alt="Up"']],
  ])("with %s of the template's body embeds its pictures as a stored article's or as a document's", async (_, mark, expected) => {
    const article = '/feeds/news/entry/article.md';
    const files = images({ '/feeds/news/entry/a.png': png, '/home/reader/photo.png': png, '/feeds/news/entry/../other.png': png });
    const body = '<p><img src="a.png" alt="Own"> <img src="/home/reader/photo.png" alt="Home"> <img src="../other.png" alt="Up"> <b>x</b></p>';
    for (const raw of [[], [body.indexOf('<b>'), body.indexOf('<b>') + 3]]) {
      const out = await preparePageDocument(page(body, raw, mark), article, files, false);
      expect([...out.matchAll(/<img([^>]*)>/g)].map((m) => m[1])).toEqual(expected);
      expect(out).toContain('<body>\n<p>');
      expect(out).toContain('<b>x</b>');
    }
  });

  it.each([
    ['exported', false],
    ['printed', true],
  ])('%s, names no private host in its styles and SVG references', async (_, print) => {
    const blocks = [...hostileCss.styles, ...hostileCss.svg, ...hostileCss.covers, ...hostileCss.kept].map(([, html]) => html);
    const body = blocks.join('\n').replaceAll('{sink}', 'http://127.0.0.2:8080').replaceAll('{port}', '8080');
    const out = await preparePageDocument(page(body, [0, body.length]), '/docs/note.md', images({}), print);
    expect(out).not.toMatch(/hostile-|127\.0\.0\.2|position:\s*fixed/);
    for (const [, , kept] of hostileCss.kept) expect(out).toContain(kept);
  });

  it('for printing loads nothing from elsewhere', async () => {
    const out = await preparePageDocument(page('<p>x</p>'), '/docs/note.md', images({}), true);
    expect(out).not.toContain('fonts.example');
    expect(out).toMatch(/<head>\n<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data: blob:;/);
  });

  // The written page is opened by a browser as one document: every block after a hostile one
  // must be there as it reads the file, with nothing of the pattern left to run.
  describe.each([
    ['exported', false],
    ['printed', true],
  ])('%s, a hostile block spoils only itself', (_, print) => {
    it.each(MUTATION_PATTERNS)('%s', async (_, pattern, losesWhole) => {
      const { html, raw } = rendered([
        '<h1>Note</h1>\n',
        { raw: '<p><a href="javascript:window.ran = 1" onclick="window.ran = 2">link</a> é 😀</p>\n' },
        { raw: pattern },
        '<h2 id="after">After</h2>\n<p>Text after.</p>\n',
        '<h3>Last</h3>\n<p><img src="img/dot.png"> End.</p>\n',
      ]);
      const prepare = (answer: string) => preparePageDocument(answer, '/docs/note.md', images({ '/docs/img/dot.png': png }), print);
      const out = await prepare(page(html, raw));
      const opened = new DOMParser().parseFromString(out, 'text/html');
      expect(opened.querySelector('h1')?.textContent).toBe('Note');
      expect(opened.querySelector('h2#after')?.textContent).toBe('After');
      expect([...opened.querySelectorAll('p')].map((p) => p.textContent)).toEqual(expect.arrayContaining(['Text after.', ' End.']));
      expect(opened.querySelector('h3 + p img')?.getAttribute('src')).toMatch(/^data:image\/png;base64,/);
      expect(opened.querySelector('a')?.textContent).toBe('link');
      expect(opened.body.querySelector('script, style, noscript, iframe, [onerror], [onclick]')).toBeNull();
      expect(out).not.toMatch(/<script|\son[a-z]+=|javascript:/i);
      expect(out).not.toContain('data-raw-html');
      // Cleaned whole, as before the body said where its raw HTML is, the page loses the rest.
      if (losesWhole) expect(new DOMParser().parseFromString(await prepare(page(html)), 'text/html').querySelector('h2#after')).toBeNull();
    });
  });
});
