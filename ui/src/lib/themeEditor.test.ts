import { describe, expect, it } from 'vitest';
import { colorKeyLabel, editableCopy, editorColorGroups, isHexColor, newThemeFrom, pickerValue } from './themeEditor';
import { builtInThemes, THEME_COLOR_KEYS } from './themes';

describe('theme editor', () => {
  it('offers nineteen keys (the three value colours among them) and leaves out exactly the four the page derives', () => {
    const offered = editorColorGroups.flatMap((g) => g.keys);
    expect(offered).toHaveLength(19);
    expect(THEME_COLOR_KEYS.filter((k) => !offered.includes(k))).toEqual([
      'chrome-bg',
      'content-selection',
      'board-bg',
      'board-text',
    ]);
  });

  it.each([
    ['chrome-bg-solid', 'Chrome Bg Solid'],
    ['accent', 'Accent'],
    ['icon-bg', 'Icon Bg'],
  ])('%s reads %s', (key, label) => {
    expect(colorKeyLabel(key)).toBe(label);
  });

  it.each([
    ['#abc', true, '#aabbcc'],
    ['#ABCD', true, '#aabbcc'],
    ['#16162a', true, '#16162a'],
    ['#16162a80', true, '#16162a'],
    ['#12345', true, '#000000'],
    ['#ab', false, null],
    ['#123456789', false, null],
    ['rgba(0, 0, 0, 0.5)', false, null],
    ['#ggg', false, null],
  ])('%s: picker %s, showing %s', (value, hex, picker) => {
    expect(isHexColor(value)).toBe(hex);
    if (hex) expect(pickerValue(value)).toBe(picker);
  });

  it('editing a built-in works on its custom copy; a custom theme keeps its id', () => {
    const midnight = builtInThemes[0];
    const copy = editableCopy(midnight);
    expect(copy).toMatchObject({ id: 'midnight-custom', name: 'Midnight (Custom)', mode: 'dark', builtin: false });
    copy.colors.accent = '#ff0000';
    expect(midnight.colors.accent).toBe('#7eb8f0');
    const again = editableCopy(copy);
    expect(again.id).toBe('midnight-custom');
    expect(again.name).toBe('Midnight (Custom)');
    again.colors.accent = '#00ff00';
    expect(copy.colors.accent).toBe('#ff0000');
  });

  it('a new theme takes the mode and every colour of its base, not-editable ones included', () => {
    const parchment = builtInThemes[2];
    const theme = newThemeFrom(parchment, 1765800000000);
    expect(theme).toMatchObject({ id: 'custom-1765800000000', name: 'New Theme', mode: 'light', builtin: false });
    expect(theme.colors).toEqual(parchment.colors);
    expect(theme.colors).not.toBe(parchment.colors);
  });
});
