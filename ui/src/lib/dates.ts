// Article dates as the sheet footer shows them.

const DAY_MS = 86_400_000;
const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * A date text as a point in time. A date without a time ("2024-03-15") is that day's local
 * midnight: read as UTC, as the platform does, it would move to the day before west of Greenwich.
 */
export function parseDate(text: string): Date | null {
  const dateOnly = DATE_ONLY.exec(text.trim());
  if (dateOnly) {
    const [, y, m, d] = dateOnly.map(Number);
    const local = new Date(y, m - 1, d);
    return local.getFullYear() === y && local.getMonth() === m - 1 && local.getDate() === d ? local : null;
  }
  const parsed = new Date(text);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}

/** "Today", "Yesterday", "{n} days ago", "{n} week(s) ago", else the date; the text itself when no date. */
export function relativeDate(text: string, now: Date = new Date()): string {
  const date = parseDate(text);
  if (!date) return text;
  const days = Math.floor((now.getTime() - date.getTime()) / DAY_MS);
  // A date still to come reads as the date itself.
  if (days < 0 || days >= 30) {
    return date.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
  }
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  if (days < 7) return `${days} days ago`;
  const weeks = Math.floor(days / 7);
  return `${weeks} week${weeks > 1 ? 's' : ''} ago`;
}

/** "March 5, 2025" for a text that reads as a date, else the text as written. */
export function longDate(text: string): string {
  const date = parseDate(text);
  return date ? date.toLocaleDateString('en-US', { month: 'long', day: 'numeric', year: 'numeric' }) : text;
}
