import { describe, expect, it } from 'vitest';
import type { LibraryEntry } from './generated/types';
import { cardTitle, forgottenRecent, isForgotten, rememberForgotten, showMoreLabel, shownRecent } from './library';

const entries = (count: number): LibraryEntry[] =>
  Array.from({ length: count }, (_, i) => ({ path: `/d/${i}.md`, name: `${i}.md`, format_id: 'markdown', last_opened: null, open_count: 1, pinned: false }));

describe('recently read', () => {
  it('seven show six cards and a card offering one more; expanded all seven and "Show Less"', () => {
    expect(shownRecent(entries(7), false)).toHaveLength(6);
    expect(showMoreLabel(7, false)).toEqual({ sign: '+', text: '+1 more' });
    expect(shownRecent(entries(7), true)).toHaveLength(7);
    expect(showMoreLabel(7, true)).toEqual({ sign: '−', text: 'Show Less' });
  });

  it('exactly six show no show-more card', () => {
    expect(shownRecent(entries(6), false)).toHaveLength(6);
    expect(showMoreLabel(6, false)).toBeNull();
    expect(showMoreLabel(0, false)).toBeNull();
  });

  it.each([
    ['notes.md', 'notes'],
    ['archive.tar.gz', 'archive.tar'],
    ['README', 'README'],
  ])('the card of %s reads %s', (name, title) => expect(cardTitle(name)).toBe(title));
});

describe('recent documents taken off the list', () => {
  const entry = (path: string, last_opened: string | null) => ({ path, name: path, format_id: null, last_opened, open_count: 1, pinned: false });

  it('stay off until they are opened again, and an unreadable list forgets none', () => {
    const kept = rememberForgotten(rememberForgotten(null, entry('/a.md', '2025-01-01')), entry('/b.md', null));
    const forgotten = forgottenRecent(kept);
    expect(isForgotten(forgotten, entry('/a.md', '2025-01-01'))).toBe(true);
    expect(isForgotten(forgotten, entry('/b.md', null))).toBe(true);
    expect(isForgotten(forgotten, entry('/a.md', '2025-02-01'))).toBe(false); // opened since
    expect(isForgotten(forgotten, entry('/c.md', '2025-01-01'))).toBe(false);
    for (const text of ['', 'null', '[1]', '{"/a.md": 3}', '{']) expect(forgottenRecent(text)).toEqual({});
  });
});
