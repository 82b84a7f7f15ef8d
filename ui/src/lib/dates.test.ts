import { describe, expect, it, vi } from 'vitest';

// West of Greenwich a date-only text read as UTC falls on the day before.
vi.stubEnv('TZ', 'America/Los_Angeles');
const { longDate, parseDate, relativeDate } = await import('./dates');

const now = new Date(2024, 2, 20, 9, 30); // 20 March 2024, 09:30 local

describe('relative dates', () => {
  it.each([
    ['2024-03-20', 'Today'],
    ['2024-03-19', 'Yesterday'],
    ['2024-03-18', '2 days ago'],
    ['2024-03-14', '6 days ago'],
    ['2024-03-13', '1 week ago'],
    ['2024-03-06', '2 weeks ago'],
    ['2024-02-20', '4 weeks ago'],
    ['2024-02-19', 'Feb 19, 2024'],
    ['2024-01-01T12:00:00Z', 'Jan 1, 2024'],
    ['2024-03-25', 'Mar 25, 2024'], // still to come
    ['not a date', 'not a date'],
    ['2024-02-30', '2024-02-30'],
  ])('%s reads %s', (text, expected) => expect(relativeDate(text, now)).toBe(expected));

  it('a date-only text is local midnight of that day', () => {
    const date = parseDate('2024-03-15');
    expect([date?.getFullYear(), date?.getMonth(), date?.getDate(), date?.getHours()]).toEqual([2024, 2, 15, 0]);
    expect(relativeDate('2024-01-15', now)).toBe('Jan 15, 2024');
  });
});

describe('long dates', () => {
  it.each([
    ['2025-03-05', 'March 5, 2025'],
    ['2025-03-05T10:00:00', 'March 5, 2025'],
    ['2025-02-30', '2025-02-30'],
    ['next Tuesday', 'next Tuesday'],
  ])('%s reads %s', (text, shown) => expect(longDate(text)).toBe(shown));
});
