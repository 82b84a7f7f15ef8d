import { describe, expect, it } from 'vitest';
import { markdownPreview } from './markdownPreview';
import { jsonPreview } from './jsonPreview';

const envelope = (html: string) => JSON.stringify({ ok: true, value: { format: 'Markdown', data: { html, toc: [{ id: 'a', text: 'A', level: 2 }], frontmatter: null, raw_html: [] } } });

describe('the preview of a long Markdown answer', () => {
  const html = '<h1 id="t">T</h1><h2 id="a">A "quoted" \\ café ☕ 😀</h2>\n<p>One\ttab</p>\n<pre><code>x = "1\\n"\n</code></pre>\n<p>Last</p>\n';
  const text = envelope(html);

  it('is the HTML up to its last line break at every cut of the answer', () => {
    for (let cut = 0; cut <= text.length; cut++) {
      const preview = markdownPreview(text.slice(0, cut));
      if (preview === null) continue;
      const shown = preview.data.html;
      expect(html.startsWith(shown)).toBe(true);
      expect(shown.endsWith('\n')).toBe(true);
      expect(preview.data.toc).toEqual([]);
      expect(preview.data.raw_html).toEqual([]); // the viewer reads it as the document's
    }
    expect(markdownPreview(text)?.data.html).toBe(html);
    // Every block arrives once its line break has.
    expect(markdownPreview(text.slice(0, text.indexOf('Last')))?.data.html).toBe(html.slice(0, html.indexOf('<p>Last')));
  });

  it('is none for another answer or before the first line break', () => {
    expect(markdownPreview(JSON.stringify({ ok: true, value: { format: 'Csv', data: { headers: [] } } }))).toBeNull();
    expect(markdownPreview(JSON.stringify({ ok: false, value: 'No such file' }))).toBeNull();
    expect(markdownPreview(envelope('<p>no break yet</p>'))).toBeNull();
    expect(markdownPreview('')).toBeNull();
  });
});

describe('the preview of a long JSON answer', () => {
  const raw = JSON.stringify({ name: 'café "x"', list: [1, 2], path: 'C:\\dir' }, null, 2);
  const text = JSON.stringify({ ok: true, value: { format: 'Json', data: { raw, size_bytes: raw.length, depth: 2 } } });

  it('is the text’s whole lines so far at every cut of the answer, and none for another format', () => {
    for (let cut = 0; cut <= text.length; cut++) {
      const preview = jsonPreview(text.slice(0, cut));
      if (preview === null) continue;
      expect(`${raw}\n`.startsWith(`${preview.data.raw}\n`)).toBe(true);
    }
    expect(jsonPreview(text.slice(0, text.indexOf('list')))?.data.raw).toBe('{\n  "name": "café \\"x\\"",');
    expect(jsonPreview(envelope('<p>a</p>\n<p>b</p>\n'))).toBeNull();
    expect(markdownPreview(text)).toBeNull();
  });
});
