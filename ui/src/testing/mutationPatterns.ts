// Known mutation patterns, and the states that swallow what follows, as raw HTML blocks a
// document may hold: the view, the export and the print must each drop the pattern and keep
// every block after it. Shared by the tests of every path that cleans rendered Markdown.

/** Name, the raw block, and whether the whole document parsed at once loses what follows. */
export const MUTATION_PATTERNS: [string, string, boolean][] = [
  ['noscript holding its own end tag in an attribute', '<div><noscript><p title="</noscript><img src=x onerror=alert(1)>">\n', true],
  ['noscript left open', '<noscript>\n', true],
  ['a style inside svg', '<div><svg><style><img src=x onerror=alert(1)>\n', false],
  ['math text holding a table and a style', '<div><math><mtext><table><mglyph><style><img src=x onerror=alert(1)>\n', true],
  ['a template left open', '<div><template><img src=x onerror=alert(1)>\n', true],
  ['an unclosed comment', '<div><!-- never closed\n', true],
  ['plaintext', '<div><plaintext>\n', true],
  ['xmp', '<div><xmp>\n', true],
  ['a style left open', '<div><style>\n', true],
  ['a textarea left open', '<div><textarea>\n', true],
  ['a title left open', '<div><title>\n', true],
  ['an iframe left open', '<div><iframe>\n', true],
  ['a select left open', '<div><select>\n', true],
  ['an attribute left open', '<div title="never closed\n', true],
  ['an unclosed comment inline', '<p>A comment <!-- opened in a paragraph\n', true],
];

/** HTML as the renderer writes it: its own blocks, and `raw` copied as the document wrote it. */
export function rendered(parts: ({ raw: string } | string)[]): { html: string; raw: number[] } {
  let html = '';
  const raw: number[] = [];
  for (const part of parts) {
    if (typeof part === 'string') html += part;
    else {
      raw.push(html.length);
      html += part.raw;
      raw.push(html.length);
    }
  }
  return { html, raw };
}
