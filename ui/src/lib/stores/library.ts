// The library view's lists: the recently read documents and the pinned ones. Both requests go
// out together; each list takes its own "ok" answer, and an answer overtaken by a later load is
// dropped. A recent document whose file is no longer there (deleted, or moved away) is marked
// missing; the reader may take it off the list, and it stays off until it is opened again.

import { PageState } from '../pageState.svelte';
import { commandBindings } from '../generated/commands';
import type { LibraryEntry } from '../generated/types';
import { forgottenRecent, isForgotten, rememberForgotten } from '../library';

export const RECENT_LIMIT = 20;

export const recentFiles = new PageState<LibraryEntry[]>([]);
export const pinnedFiles = new PageState<LibraryEntry[]>([]);
export const showAllRecent = new PageState(false);
/** The paths of the recent documents whose files are not there. */
export const missingFiles = new PageState<ReadonlySet<string>>(new Set());

const FORGOTTEN_KEY = 'doroze.forgotten-recent';

function storage(): Storage | null {
  try {
    return localStorage;
  } catch {
    return null; // no browser storage here
  }
}

let loads = 0;

/** Whether no file is at `path` now (its facts have no modification time); false when that cannot be asked. */
async function isMissing(path: string): Promise<boolean> {
  try {
    const facts = await commandBindings.getFileMetadata(path);
    return facts.status === 'ok' && facts.data.modified === null;
  } catch {
    return false;
  }
}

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
  if (pinned.status === 'ok') pinnedFiles.set(pinned.data);
  if (recent.status !== 'ok') return;
  const forgotten = forgottenRecent(storage()?.getItem(FORGOTTEN_KEY) ?? null);
  const kept = recent.data.filter((entry) => !isForgotten(forgotten, entry));
  recentFiles.set(kept);
  const missing = await Promise.all(kept.map((entry) => isMissing(entry.path)));
  if (mine !== loads) return;
  missingFiles.set(new Set(kept.filter((_, i) => missing[i]).map((entry) => entry.path)));
}

/** Takes a recent document off the list, until it is opened again. */
export function forgetRecent(entry: LibraryEntry): void {
  const store = storage();
  const text = rememberForgotten(store?.getItem(FORGOTTEN_KEY) ?? null, entry);
  try {
    store?.setItem(FORGOTTEN_KEY, text);
  } catch {
    // kept off for this run only
  }
  recentFiles.update((list) => list.filter((e) => e.path !== entry.path));
}
