// The library view's lists: the recently read documents and the pinned ones. Both requests go
// out together; each list takes its own "ok" answer, and an answer overtaken by a later load is
// dropped.

import { writable } from 'svelte/store';
import { commandBindings } from '../generated/commands';
import type { LibraryEntry } from '../generated/types';

export const RECENT_LIMIT = 20;

export const recentFiles = writable<LibraryEntry[]>([]);
export const pinnedFiles = writable<LibraryEntry[]>([]);
export const showAllRecent = writable(false);

let loads = 0;

export async function loadLibrary(): Promise<void> {
  const mine = ++loads;
  let replies;
  try {
    replies = await Promise.all([commandBindings.getRecentFiles(RECENT_LIMIT), commandBindings.getPinnedFiles()]);
  } catch {
    return;
  }
  if (mine !== loads) return;
  const [recent, pinned] = replies;
  if (recent.status === 'ok') recentFiles.set(recent.data);
  if (pinned.status === 'ok') pinnedFiles.set(pinned.data);
}
