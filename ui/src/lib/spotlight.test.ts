import { describe, expect, it } from 'vitest';
import { spotlightKey, spotlightResults } from './spotlight';
import type { SpotlightCandidate } from './tree';

const candidate = (name: string): SpotlightCandidate => ({ name, path: `/lib/${name}`, formatId: null });
const library = ['readme.md', 'notes.md', 'Reading.txt', 'plan.md'].map(candidate);

describe('spotlight search', () => {
  it.each([
    ['  READ ', ['readme.md', 'Reading.txt']],
    ['   ', []],
    ['', []],
    ['.MD', ['readme.md', 'notes.md', 'plan.md']],
    ['zzz', []],
  ])('%j finds %j', (query, names) => expect(spotlightResults(query, library).map((r) => r.name)).toEqual(names));

  it('stops at the first 8 in candidate order', () => {
    const many = Array.from({ length: 20 }, (_, i) => candidate(`doc${i}.md`));
    expect(spotlightResults('doc', many).map((r) => r.name)).toEqual(many.slice(0, 8).map((c) => c.name));
  });
});

describe('spotlight keys', () => {
  it.each([
    ['ArrowDown', 0, 3, { kind: 'select', index: 1 }],
    ['ArrowDown', 2, 3, { kind: 'select', index: 2 }], // the last stays selected
    ['ArrowUp', 0, 3, { kind: 'select', index: 0 }], // the first stays selected
    ['ArrowUp', 2, 3, { kind: 'select', index: 1 }],
    ['Enter', 1, 3, { kind: 'open', index: 1 }],
    ['Enter', 0, 0, { kind: 'none' }],
    ['Escape', 1, 3, { kind: 'clear' }],
    ['a', 0, 3, { kind: 'none' }],
    ['ArrowDown', 0, 0, { kind: 'select', index: 0 }],
  ])('%s at %d of %d', (key, selected, count, action) => expect(spotlightKey(key, selected, count)).toEqual(action));
});
