// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { MUTATION_PATTERNS, rendered } from '../../testing/mutationPatterns';
import { cleanHtml, escapesDocument, isolatedPieces, rawWithin } from './sanitize';
import hostileCss from '../../../testdata/hostile-css.json';

const after = '<h2 id="after">After</h2>\n<p>Text after.</p>\n';

function shown(fragment: DocumentFragment) {
  const holder = document.createElement('div');
  holder.append(fragment);
  return holder;
}

// Known mutation patterns and the states that swallow what follows: each is a raw block of its
// own, and the heading and paragraph after it must come through with their ids, nothing of the
// pattern running.
describe('a hostile block spoils only itself', () => {
  it.each(MUTATION_PATTERNS)('%s', (_, pattern, losesWhole) => {
    const { html, raw } = rendered(['<p>Before.</p>\n', { raw: pattern }, after]);
    const body = shown(cleanHtml(html, raw));
    expect(body.querySelector('h2#after')?.textContent).toBe('After');
    expect([...body.querySelectorAll('p')].map((p) => p.textContent)).toContain('Text after.');
    expect(body.querySelector('p')?.textContent).toBe('Before.');
    expect(body.querySelector('[onerror], script, style, noscript, iframe')).toBeNull();
    // Without the cut the same HTML loses the heading: the table is of real faults.
    if (losesWhole) expect(shown(cleanHtml(html, [])).querySelector('h2#after')).toBeNull();
  });

  it('a raw run inside a paragraph is cut at the next block', () => {
    const { html, raw } = rendered(['<p>Inline ', { raw: '<template>' }, ' tail</p>\n', after]);
    const body = shown(cleanHtml(html, raw));
    expect(body.querySelector('h2#after')).not.toBeNull();
    expect(body.querySelector('p')?.textContent).toContain('Inline');
  });

  it('raw HTML that leaves an ordinary container open keeps the blocks inside it', () => {
    const { html, raw } = rendered([
      { raw: '<details>\n<summary>More</summary>\n' },
      '<p>Inside <strong>Markdown</strong>.</p>\n',
      { raw: '</details>\n' },
      after,
    ]);
    const body = shown(cleanHtml(html, raw));
    expect(body.querySelector('details > p')?.textContent).toBe('Inside Markdown.');
    expect(body.querySelector('details h2')).toBeNull();
    expect(body.querySelector('h2#after')).not.toBeNull();
  });

  it('pieces join to the whole, and a long clean document is cut at its blocks', () => {
    const { html, raw } = rendered([...Array.from({ length: 400 }, (_, i) => `<p>Paragraph ${i} ${'x'.repeat(80)}</p>\n`), { raw: '<xmp>\n' }, after]);
    const pieces = isolatedPieces(html, raw, 4_000);
    expect(pieces.join('')).toBe(html);
    expect(pieces.length).toBeGreaterThan(5);
    expect(pieces.every((piece) => piece.startsWith('<'))).toBe(true);
    expect(pieces.at(-1)).toBe(after);
  });

  it('raw runs are moved into a part of the document', () => {
    expect(rawWithin([2, 5, 10, 20], 4, 12)).toEqual([0, 1, 6, 8]);
  });
});

// The cleaner finds the parsed body without asking the document for its "body" by name.
describe('a document cannot hide itself', () => {
  it.each([
    ['a form named body', '<form name="body"><input name="q"></form>'],
    ['an image named body', '<img name="body" src="x.png">'],
    ['an embed named body', '<embed name="body">'],
  ])('%s', (_, named) => {
    const body = shown(cleanHtml(`<p>Before.</p>${named}\n<h2 id="a">Shown</h2>\n<p>All of it.</p>\n`));
    expect(body.querySelector('h2#a')?.textContent).toBe('Shown');
    expect(body.textContent).toContain('Before.');
  });
});

describe('a document cannot cover the window', () => {
  it.each([
    ['position:fixed;inset:0;z-index:2147483647;opacity:.01'],
    ['POSITION : FIXED'],
    ['position:/* x */fixed'],
    ['position:\\66 ixed'],
    ['position:\\000066ixed'],
    ['pos\\ition:fixed'],
    ['position:sticky;top:0'],
    ['color:red; position:-webkit-sticky'],
  ])('drops the style %j', (style) => {
    expect(escapesDocument(style)).toBe(true);
    const body = shown(cleanHtml(`<p><a href="#x" style="${style.replace(/"/g, '&quot;')}">cover</a></p>`));
    expect(body.querySelector('a')?.getAttribute('style')).toBeNull();
    expect(body.querySelector('a')?.textContent).toBe('cover');
  });

  it.each([['position:relative;left:2px'], ['color:red'], ['content:"fixed"']])('keeps the style %j', (style) => {
    expect(escapesDocument(style)).toBe(false);
  });
});

// The page's own wall: nothing it draws loads from this machine or a private network, however
// the address is written; an image keeps its alt text, and the rest of the document stays.
describe('pictures at private hosts', () => {
  const loads = (body: Element) =>
    [...body.querySelectorAll('*')].flatMap((element) =>
      ['src', 'srcset', 'poster', 'background', 'href', 'xlink:href', 'style']
        .map((name) => element.getAttribute(name))
        .filter((value): value is string => value !== null && !value.startsWith('https://example.com')),
    );

  it.each([
    ['<p>A <img src="http://127.0.0.2:8080/p.png" alt="Router"> B</p>', 'A Router B'],
    ['<p><img src="http://0x7f.0.0.1/p.png" alt="Hex"></p>', 'Hex'],
    ['<p><img src="//192.168.0.1/p.png" alt="Scheme-relative"></p>', 'Scheme-relative'],
    ['<p><img src="http://[::ffff:127.0.0.1]/p.png" alt="Mapped"></p>', 'Mapped'],
    ['<p><img src="https://example.com/a.png" srcset="http://localhost/b.png 2x" alt="Set"></p>', 'Set'],
    ['<picture><source srcset="http://10.0.0.1/p.webp"><img src="https://example.com/p.png" alt="P"></picture>', ''],
    ['<video poster="http://[::1]/poster.png"></video>', ''],
    ['<table background="http://169.254.169.254/x.png"><tr><td>Cell</td></tr></table>', 'Cell'],
    ['<div style="background:url(http://printer.localhost/x.png)">Styled</div>', 'Styled'],
    ['<div style="background:url(&quot;http://\\31 27.0.0.1/x.png&quot;)">Escaped</div>', 'Escaped'],
    ['<svg><image href="http://127.0.0.1/x.png"></image></svg>', ''],
  ])('%s', (html, text) => {
    const body = shown(cleanHtml(html));
    expect(loads(body)).toEqual([]);
    expect(body.textContent).toBe(text);
  });

  it('keeps pictures of the web and of the document, and links to private hosts', () => {
    const body = shown(
      cleanHtml('<p><img src="images/a.thumb.jpg" alt="Own"><img src="https://example.com/p.png" alt="Web"><a href="http://192.168.0.1/">Router</a></p>'),
    );
    expect([...body.querySelectorAll('img')].map((image) => image.getAttribute('src'))).toEqual(['images/a.thumb.jpg', 'https://example.com/p.png']);
    expect(body.querySelector('a')?.getAttribute('href')).toBe('http://192.168.0.1/');
  });
});

// Styles and SVG references are judged as the engine reads them: the forms a pattern reads
// otherwise (unclosed, commented inside strings, escaped, continued lines) name no private host
// after cleaning, and what is kept is the parser's own canonical text.
describe('CSS read as the engine reads it', () => {
  const sink = { sink: 'http://127.0.0.2:8080', port: '8080' };
  const filled = (html: string) => html.replace(/\{(sink|port)\}/g, (_, key: keyof typeof sink) => sink[key]);
  const attributes = (body: Element) =>
    [...body.querySelectorAll('*')].flatMap((element) => [...element.attributes].map(({ name, value }) => `${name}=${value}`)).join('\n');

  it.each([...hostileCss.styles, ...hostileCss.svg])('%s', (_, html) => {
    const body = shown(cleanHtml(filled(html)));
    expect(attributes(body)).not.toMatch(/hostile-|127\.0\.0\.2|5b::/);
    expect(body.textContent).toBe(new DOMParser().parseFromString(filled(html), 'text/html').body.textContent);
  });

  it.each(hostileCss.covers)('a cover behind %s', (_, html) => {
    const body = shown(cleanHtml(filled(html)));
    expect(body.querySelector('[style]')).toBeNull();
    expect(body.textContent).toBe('Cover');
  });

  it.each(hostileCss.kept)('keeps %s', (_, html, kept) => {
    expect(attributes(shown(cleanHtml(filled(html))))).toContain(kept);
  });

  it('writes back what the parser read', () => {
    const body = shown(cleanHtml('<p style="COLOR : red ; /* note */ width : 2PX">Text</p>'));
    expect(body.querySelector('p')?.getAttribute('style')).toBe('color: red; width: 2px;');
  });
});
