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
