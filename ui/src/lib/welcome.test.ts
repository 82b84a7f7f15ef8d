import { describe, expect, it } from 'vitest';
import { builtInWelcome } from './welcome';

describe('built-in welcome document', () => {
  it('is Markdown with its frontmatter and the six headings of levels 2 to 4 in order', () => {
    const { path, content } = builtInWelcome();
    expect(path).toBe('/preview/Welcome to Doroze.md');
    if (content.format !== 'Markdown') throw new Error(content.format);
    expect(content.data.frontmatter).toMatchObject({ title: 'Welcome to Doroze', date: '2024-03-15', tags: ['welcome', 'guide'] });
    expect(content.data.toc.map((e) => [e.level, e.id, e.text])).toEqual([
      [2, 'getting-started', 'Getting Started'],
      [3, 'a-note-on-design', 'A Note on Design'],
      [4, 'supported-formats', 'Supported Formats'],
      [2, 'themes', 'Themes'],
      [3, 'customization', 'Customization'],
      [2, 'your-documents', 'Your Documents Are Safe'],
    ]);
    expect(content.data.html.startsWith('<h1>Welcome to Doroze</h1>\n<h2 id="getting-started">Getting Started</h2>')).toBe(true);
    expect(content.data.html).toContain('<hr>\n<h2 id="themes">Themes</h2>');
    expect(content.data.html).toContain('<blockquote><p>Typography is the craft of endowing human language with a durable visual form.</p></blockquote>');
  });
});
