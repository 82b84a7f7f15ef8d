import { get } from 'svelte/store';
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
  it('applying a theme writes its twenty colours and its id on the root', () => {
    expect(themes.applyTheme('daylight')).toBe(true);
    expect(page.attributes.get('data-theme')).toBe('daylight');
    expect(page.properties.size).toBe(20);
    expect(page.properties.get('--content-bg')).toBe('#ffffff');
    expect(get(themes.activeTheme)?.id).toBe('daylight');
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
    themes.allThemes.subscribe((v) => (list = v))();
    expect(list.find((t) => t.id === 'ember')?.builtin).toBe(true);
    warn.mockRestore();
  });

  it('saves custom themes after the built-ins and replaces them in place', () => {
    themes.saveTheme(custom('a'));
    themes.saveTheme(custom('b'));
    themes.saveTheme(custom('a', '#ffffff'));
    let list: { id: string; colors: Record<string, string> }[] = [];
    themes.allThemes.subscribe((v) => (list = v))();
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
    const theme = themes.importThemeJson('{"id":"x","name":"X","colors":{"accent":"red","content-bg":"expression(alert(1))"}}');
    expect(theme?.colors).toEqual({ accent: 'red' });
  });
});
