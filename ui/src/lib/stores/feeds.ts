// The subscribed feeds, their unread counts, the entry lists fetched so far, the sites with saved
// pages and the progress of a running subscription. Nothing here is kept by the page: every list
// is rebuilt from the back end after each start. Every function but `subscribeToFeed` swallows
// failures: an error answer or a call that cannot be made leaves the stores as they were.

import { PageState } from '../pageState.svelte';
import { listen } from '../bridge';
import { orNull, succeeded } from '../calls';
import { commandBindings } from '../generated/commands';
import type { EntryInfo, FeedInfo, SavedSite } from '../generated/types';
import { closeDocument, currentFile, openDocument } from './document';

export interface SubscriptionProgress {
  feedId: string;
  feedTitle: string;
  current: number;
  total: number;
}

export const feeds = new PageState<FeedInfo[]>([]);
export const unreadCounts = new PageState<Record<string, number>>({});
/** Lists by key: a feed's id for its entries, `savedKey(site id)` for a site's saved pages. */
export const feedEntries = new PageState<Record<string, EntryInfo[]>>({});
export const savedSites = new PageState<SavedSite[]>([]);
export const subscriptionProgress = new PageState<SubscriptionProgress | null>(null);

/** The key of a saved site's pages in `feedEntries`, also the `feed_id` of each of them. */
export function savedKey(siteId: string): string {
  return `saved/${siteId}`;
}

/** Whether `path` is the article of a listed entry or saved page: a text that came from the web. */
export function isStoredArticle(path: string): boolean {
  return Object.values(feedEntries.now).some((list) => list.some((entry) => entry.article_path === path));
}

/** The choices of how many articles a new subscription stores; the second is preselected. */
export const ARTICLE_COUNTS: readonly { label: string; count: number }[] = [
  { label: 'Last 5 articles', count: 5 },
  { label: 'Last 10 articles', count: 10 },
  { label: 'Last 25 articles', count: 25 },
  { label: 'Last 50 articles', count: 50 },
  { label: 'All available', count: 0 },
];
export const DEFAULT_ARTICLE_COUNT = 10;

function setList(key: string, list: EntryInfo[]): void {
  feedEntries.update((lists) => ({ ...lists, [key]: list }));
}

export async function loadSavedSites(): Promise<void> {
  const sites = await orNull(() => commandBindings.listSavedSites());
  if (sites) savedSites.set(sites);
}

/** Reloads the feeds with their unread counts, then the saved sites. */
export async function loadFeeds(): Promise<void> {
  const list = await orNull(() => commandBindings.listFeeds());
  if (list) {
    feeds.set(list);
    unreadCounts.set(Object.fromEntries(list.map((feed) => [feed.id, feed.unread_count])));
  }
  await loadSavedSites();
}

export async function loadFeedEntries(feedId: string): Promise<void> {
  const list = await orNull(() => commandBindings.getFeedEntries(feedId));
  if (list) setList(feedId, list);
}

export async function loadSavedArticles(siteId: string): Promise<void> {
  const list = await orNull(() => commandBindings.getSavedArticles(siteId));
  if (list) setList(savedKey(siteId), list);
}

/**
 * Subscribes and reloads the feed list; resolves with the new feed. Fails with the error text of
 * an error answer (or the bridge's Error); either way the progress record is cleared.
 */
export async function subscribeToFeed(url: string, count: number): Promise<FeedInfo> {
  let reply;
  try {
    reply = await commandBindings.subscribeFeed(url, count);
  } finally {
    subscriptionProgress.set(null);
  }
  if (reply.status !== 'ok') throw new Error(reply.error);
  await loadFeeds();
  return reply.data;
}

export async function unsubscribeFromFeed(feedId: string): Promise<void> {
  if (!(await succeeded(() => commandBindings.unsubscribeFeed(feedId)))) return;
  await loadFeeds();
  feedEntries.update((lists) => {
    const { [feedId]: _dropped, ...rest } = lists;
    return rest;
  });
}

/**
 * Marks an entry read; once the back end has answered (with a success or an error) the entry
 * loses its unread dot and its list's count drops by one, never below 0.
 */
export async function markEntryReadLocal(entryId: string, listKey: string): Promise<void> {
  try {
    await commandBindings.markEntryRead(entryId);
  } catch {
    return;
  }
  let changed = false;
  feedEntries.update((lists) => {
    const list = lists[listKey];
    if (!list) return lists;
    return {
      ...lists,
      [listKey]: list.map((entry) => {
        if (entry.id !== entryId || entry.read) return entry;
        changed = true;
        return { ...entry, read: true };
      }),
    };
  });
  // An entry that was already read locally has already been counted down.
  if (!changed && feedEntries.now[listKey]?.some((entry) => entry.id === entryId)) return;
  unreadCounts.update((counts) => ({ ...counts, [listKey]: Math.max(0, (counts[listKey] ?? 0) - 1) }));
}

/** Opens an entry or a saved page as the current document and marks it read when it was unread. */
export async function openEntry(entry: EntryInfo): Promise<void> {
  await openDocument(entry.article_path);
  if (!entry.read) void markEntryReadLocal(entry.id, entry.feed_id);
}

/**
 * Deletes a saved page. Its row goes only once the back end answered ok, and so does the page
 * itself when it is the open document: the library view is shown instead. The site list is
 * reloaded after any answer. A call that cannot be made changes nothing.
 */
export async function deleteSavedPage(entry: EntryInfo, siteId: string): Promise<void> {
  let reply;
  try {
    reply = await commandBindings.deleteSavedArticle(entry.id);
  } catch (failure) {
    console.error('Delete failed:', failure);
    return;
  }
  if (reply.status === 'ok') {
    const key = savedKey(siteId);
    feedEntries.update((lists) => {
      const list = lists[key];
      return list ? { ...lists, [key]: list.filter((page) => page.id !== entry.id) } : lists;
    });
    if (currentFile.current === entry.article_path) closeDocument();
  }
  await loadSavedSites();
}

/**
 * Follows the three feed events; resolves with the function that stops all of them, or with one
 * that does nothing when listening could not start.
 */
export async function listenFeedEvents(): Promise<() => void> {
  const stops: (() => void)[] = [];
  const stopAll = () => stops.splice(0).forEach((stop) => stop());
  try {
    stops.push(await listen('feed:new-entries', () => void loadFeeds()));
    stops.push(await listen('feed:error', ({ payload }) => console.error('Feed error:', payload)));
    stops.push(
      await listen('feed:subscribe-progress', ({ payload }) => {
        subscriptionProgress.set({
          feedId: payload.feed_id,
          feedTitle: payload.feed_title,
          current: payload.current,
          total: payload.total,
        });
      }),
    );
  } catch {
    stopAll();
    return () => {};
  }
  return stopAll;
}
