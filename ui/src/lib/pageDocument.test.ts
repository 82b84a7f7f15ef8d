// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { preparePageDocument, type PageImages } from './pageDocument';

// The back end's page, cut down: its head and the document's body in the template's frame.
const page = (body: string) =>
  `<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>Note</title>\n<link rel="stylesheet" href="https://fonts.example/css2">\n<style>\n  body { color: #111; }\n</style>\n</head>\n<body>\n${body}\n</body>\n</html>`;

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

  it('embeds local images within the budget and points the others at their files', async () => {
    const big = new Blob([new Uint8Array(2000)], { type: 'image/png' });
    const files = images({ '/docs/img/dot.png': png, '/srv/big.png': big, '/docs/notes.txt': new Blob(['x'], { type: 'text/plain' }) });
    const body = '<p><img src="img/dot.png"> <img src="/srv/big.png"> <img src="notes.txt"> <img src="my%20pic.png"> <img src="https://example.com/a.png"></p>';
    const out = await preparePageDocument(page(body), '/docs/note.md', files, false);
    const srcs = [...out.matchAll(/src="([^"]*)"/g)].map((m) => m[1]);
    expect(srcs).toEqual(['data:image/png;base64,iVBORw0KGgo=', 'file:///srv/big.png', 'file:///docs/notes.txt', 'file:///docs/my%20pic.png', 'https://example.com/a.png']);
    expect(files.asked).toEqual(['/docs/img/dot.png', '/srv/big.png', '/docs/notes.txt', '/docs/my pic.png']);
  });

  it('for printing loads nothing from elsewhere', async () => {
    const out = await preparePageDocument(page('<p>x</p>'), '/docs/note.md', images({}), true);
    expect(out).not.toContain('fonts.example');
    expect(out).toMatch(/<head>\n<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data: blob:;/);
  });
});
