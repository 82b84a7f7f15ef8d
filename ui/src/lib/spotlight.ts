// The spotlight's search over the flattened library and its keys, as pure steps the field applies.

import type { SpotlightCandidate } from './tree';

export const MAX_RESULTS = 8;

/** Candidates whose lower-cased name contains the trimmed, lower-cased query; at most 8. */
export function spotlightResults(query: string, candidates: readonly SpotlightCandidate[]): SpotlightCandidate[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return [];
  const results: SpotlightCandidate[] = [];
  for (const candidate of candidates) {
    if (candidate.name.toLowerCase().includes(needle)) {
      results.push(candidate);
      if (results.length === MAX_RESULTS) break;
    }
  }
  return results;
}

export type SpotlightAction =
  | { kind: 'select'; index: number }
  | { kind: 'open'; index: number }
  | { kind: 'clear' }
  | { kind: 'none' };

/** What a key in the field does; every action but 'none' suppresses the key's default. */
export function spotlightKey(key: string, selected: number, resultCount: number): SpotlightAction {
  switch (key) {
    case 'ArrowDown':
      return { kind: 'select', index: Math.max(0, Math.min(resultCount - 1, selected + 1)) };
    case 'ArrowUp':
      return { kind: 'select', index: Math.max(0, selected - 1) };
    case 'Enter':
      return resultCount > 0 ? { kind: 'open', index: Math.min(selected, resultCount - 1) } : { kind: 'none' };
    case 'Escape':
      return { kind: 'clear' };
    default:
      return { kind: 'none' };
  }
}
