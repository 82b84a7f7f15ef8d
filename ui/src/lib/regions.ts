// The work of the regions that other parts of the page fill: the folder trees and their file
// events, the feeds, and the library view. The shell calls these at the moments its start-up
// and its openers name; until those parts exist they have nothing to do.

/** Scans every configured folder (and the assistant's folders) into the sidebar's trees. */
export async function rescanDirectories(): Promise<void> {}

/** Starts following file events; resolves with the function that stops it. */
export async function listenFileEvents(): Promise<() => void> {
  return () => {};
}

/** Loads the feeds and follows their events, without being waited for. */
export function startFeeds(): void {}

/** Refreshes the library view's recent and pinned documents. */
export async function loadLibrary(): Promise<void> {}
