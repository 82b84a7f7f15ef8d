import { describe, expect, it } from 'vitest';
import { contrastRatio, parseHex, readableOn } from './contrast';
import { builtInThemes, VALUE_COLOR_KEYS, withValueColors } from './themes';

const ratio = (a: string, b: string) => contrastRatio(parseHex(a)!, parseHex(b)!);

describe('readable colours', () => {
  it('measures contrast as the guidelines do', () => {
    expect(ratio('#000000', '#ffffff')).toBeCloseTo(21, 5);
    expect(ratio('#777777', '#ffffff')).toBeCloseTo(4.48, 2);
    expect(parseHex('#abc')).toEqual([0xaa, 0xbb, 0xcc]);
    expect(parseHex('#a8db8a80')).toEqual([0xa8, 0xdb, 0x8a]);
    expect(parseHex('rgb(1, 2, 3)')).toBeNull();
  });

  it.each([
    ['#a8db8a', '#ffffff'],
    ['#a8db8a', '#f5efe6'],
    ['#d4a0f5', '#ffffff'],
    ['#f0a060', '#f5efe6'],
    ['#202040', '#1a1a2e'], // too dark on a dark sheet: made lighter
  ])('%s on %s reaches 4.5:1 and keeps its hue', (color, bg) => {
    const made = readableOn(color, bg);
    expect(ratio(made, bg)).toBeGreaterThanOrEqual(4.5);
    expect(ratio(made, bg)).toBeLessThan(5); // the least change that does it
  });

  it('leaves a colour that already reads, and text that is no hex colour, as it is', () => {
    expect(readableOn('#a8db8a', '#1a1a2e')).toBe('#a8db8a');
    expect(readableOn('rgb(168, 219, 138)', '#ffffff')).toBe('rgb(168, 219, 138)');
  });

  it('gives every built-in theme value colours that read on its sheet, and fills them in for a theme without', () => {
    for (const theme of builtInThemes) {
      for (const key of VALUE_COLOR_KEYS) expect(ratio(theme.colors[key], theme.colors['content-bg']), `${theme.id} ${key}`).toBeGreaterThanOrEqual(4.5);
    }
    const kept = withValueColors({ 'content-bg': '#fafafa', 'value-number': '#123456' });
    expect(kept['value-number']).toBe('#123456'); // a theme's own choice stands
    expect(ratio(kept['value-string'], '#fafafa')).toBeGreaterThanOrEqual(4.5);
  });
});
