// The work of the regions that other parts of the page fill, as the shell's start-up and its
// openers call it: the folder trees and their file events, the feeds, and the library view.

export { listenFileEvents, rescanDirectories } from './stores/tree';
export { loadLibrary } from './stores/library';
import { listenFeedEvents, loadFeeds } from './stores/feeds';

/** Loads the feeds and follows their events, without being waited for. */
export function startFeeds(): void {
  void listenFeedEvents();
  void loadFeeds();
}
