import { describe, expect, it } from 'vitest';
import { builtInThemes, exportThemeJson, nextBuiltInThemeId, parseCustomThemes, parseThemeJson, readThemeJson, THEME_COLOR_KEYS, themeForScheme } from './themes';

const anyColor = () => true;

describe('built-in themes', () => {
  it('are the four themes in order, each with the twenty keys in order', () => {
    expect(builtInThemes.map((t) => [t.id, t.name, t.mode, t.builtin])).toEqual([
      ['midnight', 'Midnight', 'dark', true],
      ['ember', 'Ember', 'dark', true],
      ['parchment', 'Parchment', 'light', true],
      ['daylight', 'Daylight', 'light', true],
    ]);
    for (const theme of builtInThemes) expect(Object.keys(theme.colors)).toEqual([...THEME_COLOR_KEYS]);
    expect(THEME_COLOR_KEYS).toHaveLength(23);
  });

  // A sample from each row and column of the palette, as the themes are meant to look.
  it.each([
    ['midnight', 'content-bg', '#1a1a2e'],
    ['midnight', 'chrome-text', 'rgba(255, 255, 255, 0.85)'],
    ['ember', 'island-bg', 'rgba(21, 18, 16, 0.88)'],
    ['ember', 'chrome-border', 'rgba(200, 149, 106, 0.1)'],
    ['parchment', 'chrome-text-muted', 'rgba(60, 50, 40, 0.45)'],
    ['parchment', 'icon-bg', '#f0e8d6'],
    ['daylight', 'board-bg', '#e0e4ea'],
    ['daylight', 'content-heading', '#0a1020'],
    ['daylight', 'chrome-bg', 'transparent'],
  ])('%s has %s %s', (id, key, value) => {
    expect(builtInThemes.find((t) => t.id === id)?.colors[key]).toBe(value);
  });
});

describe('theme functions', () => {
  it.each([
    ['midnight', 'ember'],
    ['ember', 'parchment'],
    ['parchment', 'daylight'],
    ['daylight', 'midnight'],
    ['my-custom', 'midnight'],
  ])('the theme after %s is %s', (current, next) => expect(nextBuiltInThemeId(current)).toBe(next));

  it('picks the first theme of the scheme', () => {
    expect(themeForScheme(builtInThemes, true).id).toBe('midnight');
    expect(themeForScheme(builtInThemes, false).id).toBe('parchment');
  });

  it('exports with two-space indentation in the record order', () => {
    const text = exportThemeJson(builtInThemes[0]);
    expect(text.startsWith('{\n  "id": "midnight",\n  "name": "Midnight",\n  "mode": "dark",\n  "builtin": true,\n  "colors": {')).toBe(true);
    expect(JSON.parse(text)).toEqual(builtInThemes[0]);
  });

  it.each([
    ['not JSON', '{'],
    ['no name', '{"id":"a","colors":{}}'],
    ['no colours', '{"id":"a","name":"A"}'],
    ['empty id', '{"id":"","name":"A","colors":{}}'],
    ['a list', '[1]'],
    ['null', 'null'],
  ])('imports nothing from %s', (_, text) => expect(parseThemeJson(text, anyColor)).toBeNull());

  // Each of these, once chosen or listed, broke the page before: a number id made every later
  // settings save fail, an object name stopped the theme list, a huge theme filled the storage.
  const good = { id: 'sea', name: 'Sea', mode: 'dark', colors: { accent: '#00aaff' } };
  it.each([
    ['a number id', { ...good, id: 7 }, '"id"'],
    ['a blank id', { ...good, id: '   ' }, '"id"'],
    ['an id past the limit', { ...good, id: 'x'.repeat(201) }, '"id"'],
    ['an object name', { ...good, name: { first: 'Sea' } }, '"name"'],
    ['a number name', { ...good, name: 3 }, '"name"'],
    ['no mode', { ...good, mode: undefined }, '"mode"'],
    ['another mode', { ...good, mode: 'dim' }, '"mode"'],
    ['colours as a list', { ...good, colors: ['#000'] }, '"colors"'],
    ['colours as a text', { ...good, colors: '#000' }, '"colors"'],
  ])('refuses a theme with %s, saying which field', (_, record, field) => {
    const reading = readThemeJson(JSON.stringify(record), anyColor);
    expect('error' in reading && reading.error).toContain(field);
  });

  it('refuses a text past the byte budget before reading it', () => {
    const text = `{"id":"sea","name":"Sea","mode":"dark","colors":{${'"k":"#000",'.repeat(300_000)}"accent":"#000"}}`;
    const reading = readThemeJson(text, anyColor);
    expect('error' in reading && reading.error).toMatch(/too long/);
  });

  it('keeps only the theme\'s own colour keys, and no value past the limit', () => {
    const colors = { accent: '#00aaff', 'content-bg': '#'.padEnd(201, 'a'), 'font-family': 'Comic Sans', '--x': 'red', __proto__: 'x' };
    expect(parseThemeJson(JSON.stringify({ ...good, colors }), anyColor)?.colors).toEqual({ accent: '#00aaff' });
  });

  it('kept themes pass the same checks', () => {
    const kept = JSON.stringify([{ ...good, id: 7 }, { ...good, name: {} }, { ...good, mode: 'x' }, good]);
    expect(parseCustomThemes(kept, anyColor).map((t) => t.id)).toEqual(['sea']);
  });

  it('imports a custom theme, never built-in, keeping only colour values', () => {
    const text = JSON.stringify({
      id: 'sea',
      name: 'Sea',
      mode: 'dark',
      builtin: true,
      colors: { accent: '#00aaff', 'content-bg': 'url(https://example.com/x.png)', 'board-bg': 42 },
    });
    const theme = parseThemeJson(text, (v) => v.startsWith('#'));
    expect(theme).toEqual({ id: 'sea', name: 'Sea', mode: 'dark', builtin: false, colors: { accent: '#00aaff' } });
  });
});
