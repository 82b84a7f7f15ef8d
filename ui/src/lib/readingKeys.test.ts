import { describe, expect, it } from 'vitest';
import { readingMove } from './readingKeys';

const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('the reading keys', () => {
  it.each([
    [key('End'), 'end'],
    [key('End', { ctrlKey: true }), 'end'],
    [key('Home', { metaKey: true }), 'start'],
    [key('Home', { shiftKey: true }), null], // selects, in a field
    [key('PageDown'), 'pageDown'],
    [key('PageUp'), 'pageUp'],
    [key('ArrowDown'), 'lineDown'],
    [key('ArrowUp', { ctrlKey: true }), null],
    [key(' '), 'pageDown'],
    [key(' ', { shiftKey: true }), 'pageUp'],
    [key(' ', { ctrlKey: true }), null],
    [key('ArrowLeft'), null],
    [key('End', { altKey: true }), null],
    [key('k', { ctrlKey: true }), null],
  ])('%o moves %s', (event, move) => {
    expect(readingMove(event)).toBe(move);
  });
});
