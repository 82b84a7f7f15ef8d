import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../../testing/fakePage';

let page: FakePage;
let themes: typeof import('./themes');

beforeEach(async () => {
  vi.resetModules();
  page = installFakePage();
  themes = await import('./themes');
});

const custom = (id: string, accent = '#123456') => ({
  id,
  name: id,
  mode: 'dark' as const,
  builtin: false,
  colors: { accent },
});

describe('theme store', () => {
  it('applying a theme writes its twenty-three colours (the three value colours among them) and its id on the root', () => {
    expect(themes.applyTheme('daylight')).toBe(true);
    expect(page.attributes.get('data-theme')).toBe('daylight');
    expect(page.properties.size).toBe(23);
    expect(page.properties.get('--content-bg')).toBe('#ffffff');
    expect(themes.activeTheme.current?.id).toBe('daylight');
  });

  it('an unknown id changes nothing', () => {
    themes.applyTheme('ember');
    const before = new Map(page.properties);
    expect(themes.applyTheme('nope')).toBe(false);
    expect(page.properties).toEqual(before);
    expect(page.attributes.get('data-theme')).toBe('ember');
  });

  it('saving over a built-in only warns', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    themes.saveTheme(custom('ember'));
    expect(warn).toHaveBeenCalledWith('Cannot overwrite built-in theme: ember');
    let list: { id: string; builtin: boolean }[] = [];
    list = themes.allThemes.current;
    expect(list.find((t) => t.id === 'ember')?.builtin).toBe(true);
    warn.mockRestore();
  });

  it('saves custom themes after the built-ins and replaces them in place', () => {
    themes.saveTheme(custom('a'));
    themes.saveTheme(custom('b'));
    themes.saveTheme(custom('a', '#ffffff'));
    let list: { id: string; colors: Record<string, string> }[] = [];
    list = themes.allThemes.current;
    expect(list.map((t) => t.id)).toEqual(['midnight', 'ember', 'parchment', 'daylight', 'a', 'b']);
    expect(list[4].colors.accent).toBe('#ffffff');
  });

  it('deleting the custom theme in use leaves its colours on the page', () => {
    themes.saveTheme(custom('mine', '#abcdef'));
    themes.applyTheme('mine');
    expect(themes.deleteTheme('mine')).toBe(true);
    expect(themes.deleteTheme('midnight')).toBe(false);
    expect(themes.deleteTheme('mine')).toBe(false);
    expect(page.properties.get('--accent')).toBe('#abcdef');
  });

  it.each([
    [true, 'midnight'],
    [false, 'parchment'],
  ])('the system default under dark=%s is %s', (dark, id) => {
    page.setDark(dark);
    expect(themes.systemDefaultTheme().id).toBe(id);
  });

  it('imports keep only CSS colours', () => {
    const theme = themes.importThemeJson('{"id":"x","name":"X","mode":"dark","colors":{"accent":"red","content-bg":"expression(alert(1))"}}');
    expect(theme?.colors).toEqual({ accent: 'red' });
  });

  it('a save is checked as an import: a bad record is refused, an empty name gets the default one', () => {
    expect(themes.saveTheme({ ...custom('bad'), mode: 'dim' as never })).toEqual({ saved: null, problem: 'The theme\'s "mode" must be "dark" or "light".' });
    const outcome = themes.saveTheme({ ...custom('blank'), name: '  ' });
    expect(outcome).toEqual({ saved: { ...custom('blank'), name: 'Untitled Theme' }, problem: null });
    expect(themes.allThemes.current.map((t) => t.name)).toContain('Untitled Theme');
  });

  it('a storage that refuses the themes is told, and the theme stays for this run', () => {
    page.storage.set = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    const outcome = themes.saveTheme(custom('kept'));
    expect(outcome.saved?.id).toBe('kept');
    expect(outcome.problem).toMatch(/storage refused/);
    expect(themes.allThemes.current.map((t) => t.id)).toContain('kept');
  });
});

describe('custom themes across runs', () => {
  const restart = async () => {
    vi.resetModules();
    themes = await import('./themes'); // the same browser storage, as after a restart
  };
  const ids = () => themes.allThemes.current.map((t) => t.id);

  it('saved and deleted themes are kept; the next run lists them after the built-ins and applies them', async () => {
    themes.saveTheme(custom('sea', '#203040'));
    themes.saveTheme(custom('dusk'));
    themes.deleteTheme('dusk');
    themes.saveTheme(custom('sea', '#405060'));
    await restart();
    expect(ids()).toEqual(['midnight', 'ember', 'parchment', 'daylight', 'sea']);
    expect(themes.applyTheme('sea')).toBe(true);
    expect(page.properties.get('--accent')).toBe('#405060');
    expect(page.attributes.get('data-theme')).toBe('sea');
  });

  it.each([
    ['no JSON', '{not json'],
    ['no list', '{"id":"x","name":"X","colors":{}}'],
    ['an empty list', '[]'],
  ])('kept text that is %s gives the built-ins alone', async (_, text) => {
    page.storage.set(themes.CUSTOM_THEMES_KEY, text);
    await restart();
    expect(ids()).toEqual(['midnight', 'ember', 'parchment', 'daylight']);
  });

  it('a kept entry with a built-in id, an id seen before, no text id or no colours is left out; colours are checked', async () => {
    const entry = (id: unknown, name = 'T', colors: unknown = { accent: '#111111' }) => ({ id, name, mode: 'light', builtin: true, colors });
    page.storage.set(
      themes.CUSTOM_THEMES_KEY,
      JSON.stringify([
        entry('ember'),
        entry('one', 'First', { accent: '#222222', 'content-bg': 'url(http://127.0.0.1/x)' }),
        entry('one', 'Second'),
        entry(7),
        entry('bare', 'Bare', null),
        'text',
      ]),
    );
    await restart();
    const list = themes.allThemes.current;
    expect(list.map((t) => t.id)).toEqual(['midnight', 'ember', 'parchment', 'daylight', 'one']);
    expect(list[1].colors.accent).toBe('#c8956a');
    expect(list[4]).toEqual({ id: 'one', name: 'First', mode: 'light', builtin: false, colors: { accent: '#222222' } });
  });
});
