// The library view's rules: how many recent cards show, the show-more card's texts, a card's title.

import type { LibraryEntry } from './generated/types';
import { withoutExtension } from './paths';

export const RECENT_SHOWN = 6;

export function shownRecent(recent: readonly LibraryEntry[], showAll: boolean): readonly LibraryEntry[] {
  return showAll ? recent : recent.slice(0, RECENT_SHOWN);
}

/** The show-more card's sign and text, or null when there is nothing beyond the sixth. */
export function showMoreLabel(recentCount: number, showAll: boolean): { sign: string; text: string } | null {
  if (recentCount <= RECENT_SHOWN) return null;
  return showAll ? { sign: '−', text: 'Show Less' } : { sign: '+', text: `+${recentCount - RECENT_SHOWN} more` };
}

export function cardTitle(name: string): string {
  return withoutExtension(name);
}

/** The recent documents taken off the list, by path, with the opening that was last when they were. */
export type Forgotten = Record<string, string | null>;

/** The kept list of forgotten documents; anything unreadable forgets none. */
export function forgottenRecent(text: string | null): Forgotten {
  try {
    const value: unknown = JSON.parse(text ?? '');
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
    const out: Forgotten = {};
    for (const [path, opened] of Object.entries(value)) if (typeof opened === 'string' || opened === null) out[path] = opened;
    return out;
  } catch {
    return {};
  }
}

/** Whether `entry` stays off the list: forgotten, and not opened since. */
export function isForgotten(forgotten: Forgotten, entry: LibraryEntry): boolean {
  return Object.hasOwn(forgotten, entry.path) && forgotten[entry.path] === entry.last_opened;
}

/** The kept list with `entry` added. */
export function rememberForgotten(text: string | null, entry: LibraryEntry): string {
  return JSON.stringify({ ...forgottenRecent(text), [entry.path]: entry.last_opened });
}
