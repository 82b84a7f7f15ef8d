import { describe, expect, it } from 'vitest';
import { cardTransform, pathGradient, RESTING_TILT, tiltAt, tilts } from './covers';

describe('pathGradient', () => {
  it.each([
    ['abc', 'linear-gradient(106deg, hsl(234, 40%, 35%) 0%, hsl(264, 35%, 25%) 100%)'],
    ['', 'linear-gradient(90deg, hsl(0, 40%, 35%) 0%, hsl(30, 35%, 25%) 100%)'],
    // A negative hash: the hue is brought into 0..359, the angle keeps the sign of the shift.
    ['/docs/notes.md', 'linear-gradient(67deg, hsl(337, 40%, 35%) 0%, hsl(7, 35%, 25%) 100%)'],
  ])('%j', (path, gradient) => expect(pathGradient(path)).toBe(gradient));

  it('hashes UTF-16 code units and wraps at 32 bits on long paths', () => {
    // "😀" is two code units; a long path overflows many times over.
    const long = '/a'.repeat(5000) + '/😀.md';
    const match = /^linear-gradient\((-?\d+)deg, hsl\((\d+), 40%, 35%\) 0%, hsl\((\d+), 35%, 25%\) 100%\)$/.exec(pathGradient(long));
    expect(match).not.toBeNull();
    const [angle, hue1, hue2] = match!.slice(1).map(Number);
    expect(angle).toBeGreaterThanOrEqual(-89);
    expect(angle).toBeLessThanOrEqual(269);
    expect(hue1).toBeLessThan(360);
    expect(hue2).toBe((hue1 + 30) % 360);
    expect(pathGradient(long)).toBe(pathGradient(long));
  });
});

describe('card tilt', () => {
  const box = { left: 100, top: 200, width: 140, height: 200 };
  it.each([
    [100, 200, { rotateY: -8, rotateX: 8, sheenX: 0, sheenY: 0 }],
    [240, 400, { rotateY: 8, rotateX: -8, sheenX: 100, sheenY: 100 }],
    [170, 300, { rotateY: 0, rotateX: 0, sheenX: 50, sheenY: 50 }],
    [0, 1000, { rotateY: -8, rotateX: -8, sheenX: 0, sheenY: 100 }], // outside the box: never past 8°
  ])('pointer at %d,%d', (x, y, tilt) => expect(tiltAt(x, y, box)).toEqual(tilt));

  it('small cards stay flat', () => {
    expect(tilts('sm')).toBe(false);
    expect(tilts('md')).toBe(true);
    expect(tilts('lg')).toBe(true);
  });

  it('presses shrink, hovering lifts, a card at rest is flat', () => {
    const tilt = tiltAt(240, 400, box);
    expect(cardTransform(tilt, true, false)).toBe('perspective(600px) rotateX(-8deg) rotateY(8deg) scale(1.03)');
    expect(cardTransform(tilt, true, true)).toBe('perspective(600px) rotateX(-8deg) rotateY(8deg) scale(0.97)');
    expect(cardTransform(tilt, false, false)).toBe('perspective(600px) rotateX(0deg) rotateY(0deg) scale(1)');
    expect(cardTransform(RESTING_TILT, false, true)).toContain('scale(0.97)');
  });
});
