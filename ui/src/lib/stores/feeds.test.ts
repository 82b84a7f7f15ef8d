import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EntryInfo, FeedInfo, SavedSite } from '../generated/types';

const client = {
  listFeeds: vi.fn(),
  listSavedSites: vi.fn(),
  getFeedEntries: vi.fn(),
  getSavedArticles: vi.fn(),
  subscribeFeed: vi.fn(),
  unsubscribeFeed: vi.fn(),
  markEntryRead: vi.fn(),
  deleteSavedArticle: vi.fn(),
  openFile: vi.fn(),
  recordFileOpen: vi.fn(),
};
vi.mock('../generated/commands', () => ({ commandBindings: client }));
const handlers = new Map<string, (event: { payload: unknown }) => void>();
const stopped: string[] = [];
let listenFailsAt: string | null = null;
const listen = vi.fn(async (name: string, callback: (event: { payload: unknown }) => void) => {
  if (name === listenFailsAt) throw new Error('bridge failure: event stream unavailable');
  handlers.set(name, callback);
  return () => stopped.push(name);
});
vi.mock('../bridge', () => ({ listen, previewAnswer: () => () => {} }));

let feeds: typeof import('./feeds');
let documents: typeof import('./document');

const ok = (data: unknown) => ({ status: 'ok', data });
const error = (text: string) => ({ status: 'error', error: text });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const feed = (id: string, unread: number, url = `http://127.0.0.1/${id}.xml`): FeedInfo => ({
  id,
  url,
  title: id,
  site_url: '',
  favicon_path: null,
  unread_count: unread,
  total_count: unread,
  retention: 0,
  unfetched_count: 0,
});
const entry = (id: string, feedId: string, read = false): EntryInfo => ({
  id: `${feedId}/${id}`,
  feed_id: feedId,
  title: id,
  author: null,
  date: null,
  source_url: '',
  article_path: `/feeds/${feedId}/${id}/article.md`,
  preview_path: null,
  og_description: null,
  read,
  starred: false,
  fetch_error: null,
});
const site = (id: string, count: number): SavedSite => ({
  id,
  domain: id.replaceAll('-', '.'),
  title: id,
  favicon_path: null,
  has_feed: false,
  feed_url: null,
  article_count: count,
});

beforeEach(async () => {
  vi.resetModules();
  for (const fn of Object.values(client)) fn.mockReset();
  listen.mockClear();
  handlers.clear();
  stopped.length = 0;
  listenFailsAt = null;
  feeds = await import('./feeds');
  documents = await import('./document');
  client.listSavedSites.mockResolvedValue(ok([]));
  client.recordFileOpen.mockResolvedValue(ok(null));
});

describe('loading the lists', () => {
  it('publishes feeds with their unread counts and then the saved sites; failures keep what was there', async () => {
    client.listFeeds.mockResolvedValueOnce(ok([feed('a', 3), feed('b', 0)]));
    client.listSavedSites.mockResolvedValueOnce(ok([site('example-com', 2)]));
    await feeds.loadFeeds();
    expect(feeds.feeds.current.map((f) => f.id)).toEqual(['a', 'b']);
    expect(feeds.unreadCounts.current).toEqual({ a: 3, b: 0 });
    expect(feeds.savedSites.current.map((s) => s.id)).toEqual(['example-com']);

    // An error answer for the feeds still reloads the sites; a failed call for the sites keeps them.
    client.listFeeds.mockResolvedValueOnce(error('poisoned lock: another task failed inside'));
    client.listSavedSites.mockRejectedValueOnce(new Error('bridge failure'));
    await feeds.loadFeeds();
    expect(client.listSavedSites).toHaveBeenCalledTimes(2);
    expect(feeds.feeds.current.map((f) => f.id)).toEqual(['a', 'b']);
    expect(feeds.savedSites.current.map((s) => s.id)).toEqual(['example-com']);
  });

  it('keeps a site’s pages under "saved/" and its id, beside the feeds’ entries', async () => {
    client.getFeedEntries.mockResolvedValueOnce(ok([entry('one', 'a')]));
    client.getSavedArticles.mockResolvedValueOnce(ok([entry('page', 'saved/example-com')]));
    await feeds.loadFeedEntries('a');
    await feeds.loadSavedArticles('example-com');
    expect(Object.keys(feeds.feedEntries.current)).toEqual(['a', 'saved/example-com']);
    expect(client.getSavedArticles).toHaveBeenCalledWith('example-com');
    // Their articles are known as stored ones, whose exports embed only their own pictures.
    expect(feeds.isStoredArticle('/feeds/a/one/article.md')).toBe(true);
    expect(feeds.isStoredArticle('/feeds/saved/example-com/page/article.md')).toBe(true);
    expect(feeds.isStoredArticle('/home/reader/notes.md')).toBe(false);
  });
});

describe('reading an entry', () => {
  async function withFeed(entries: EntryInfo[], unread: number) {
    client.listFeeds.mockResolvedValueOnce(ok([feed('a', unread)]));
    await feeds.loadFeeds();
    client.getFeedEntries.mockResolvedValueOnce(ok(entries));
    await feeds.loadFeedEntries('a');
  }

  it('opening an unread entry opens it, clears its dot and lowers the badge; a read one leaves the badge', async () => {
    await withFeed([entry('one', 'a'), entry('two', 'a'), entry('three', 'a', true)], 2);
    client.openFile.mockResolvedValue(ok({ kind: 'Markdown' }));
    client.markEntryRead.mockResolvedValue(ok(null));
    await feeds.openEntry(feeds.feedEntries.current.a[0]);
    await settle();
    expect(documents.currentFile.current).toBe('/feeds/a/one/article.md');
    expect(client.recordFileOpen).toHaveBeenCalledWith('/feeds/a/one/article.md');
    expect(client.markEntryRead).toHaveBeenCalledWith('a/one');
    expect(feeds.feedEntries.current.a.map((e) => e.read)).toEqual([true, false, true]);
    expect(feeds.unreadCounts.current.a).toBe(1);

    await feeds.openEntry(feeds.feedEntries.current.a[2]);
    await settle();
    expect(client.markEntryRead).toHaveBeenCalledTimes(1);
    expect(feeds.unreadCounts.current.a).toBe(1);
  });

  it('an error answer still marks locally; a failed call changes nothing; the count never goes below 0', async () => {
    await withFeed([entry('one', 'a'), entry('two', 'a')], 0);
    client.markEntryRead.mockResolvedValueOnce(error('disk full'));
    await feeds.markEntryReadLocal('a/one', 'a');
    expect(feeds.feedEntries.current.a[0].read).toBe(true);
    expect(feeds.unreadCounts.current.a).toBe(0);
    client.markEntryRead.mockRejectedValueOnce(new Error('bridge failure'));
    await feeds.markEntryReadLocal('a/two', 'a');
    expect(feeds.feedEntries.current.a[1].read).toBe(false);
  });

  it('two quick openings of the same unread entry count it down once', async () => {
    await withFeed([entry('one', 'a'), entry('two', 'a')], 2);
    client.markEntryRead.mockResolvedValue(ok(null));
    await Promise.all([feeds.markEntryReadLocal('a/one', 'a'), feeds.markEntryReadLocal('a/one', 'a')]);
    expect(feeds.unreadCounts.current.a).toBe(1);
  });

  it('a failed opening keeps the document shown before', async () => {
    await withFeed([entry('one', 'a')], 1);
    client.openFile.mockResolvedValueOnce(ok({ kind: 'Markdown' }));
    await documents.openDocument('/notes/plan.md');
    client.openFile.mockResolvedValueOnce(error('No such file or directory (os error 2)'));
    client.recordFileOpen.mockClear();
    await feeds.openEntry(feeds.feedEntries.current.a[0]);
    expect(documents.currentFile.current).toBe('/notes/plan.md');
    expect(client.recordFileOpen).not.toHaveBeenCalled();
  });
});

describe('subscribing and unsubscribing', () => {
  it('a subscription clears the progress, reloads the list and answers the feed; an error fails with its text', async () => {
    feeds.subscriptionProgress.set({ feedId: 'n', feedTitle: 'News', current: 1, total: 3 });
    client.subscribeFeed.mockResolvedValueOnce(ok(feed('n', 3)));
    client.listFeeds.mockResolvedValueOnce(ok([feed('n', 3)]));
    await expect(feeds.subscribeToFeed('http://127.0.0.1/n.xml', 0)).resolves.toMatchObject({ id: 'n' });
    expect(client.subscribeFeed).toHaveBeenCalledWith('http://127.0.0.1/n.xml', 0);
    expect(feeds.subscriptionProgress.current).toBeNull();
    expect(feeds.feeds.current.map((f) => f.id)).toEqual(['n']);

    feeds.subscriptionProgress.set({ feedId: 'm', feedTitle: 'M', current: 1, total: 2 });
    client.subscribeFeed.mockResolvedValueOnce(error('Already subscribed to this feed'));
    await expect(feeds.subscribeToFeed('http://127.0.0.1/n.xml', 10)).rejects.toThrow('Already subscribed to this feed');
    expect(feeds.subscriptionProgress.current).toBeNull();
  });

  it('unsubscribing reloads and drops the feed’s entries only after an ok answer', async () => {
    client.getFeedEntries.mockResolvedValue(ok([entry('one', 'a')]));
    await feeds.loadFeedEntries('a');
    client.unsubscribeFeed.mockResolvedValueOnce(error('Feed not found: a'));
    await feeds.unsubscribeFromFeed('a');
    expect(feeds.feedEntries.current.a).toHaveLength(1);
    client.unsubscribeFeed.mockResolvedValueOnce(ok(null));
    client.listFeeds.mockResolvedValueOnce(ok([]));
    await feeds.unsubscribeFromFeed('a');
    expect(feeds.feedEntries.current.a).toBeUndefined();
    expect(client.listFeeds).toHaveBeenCalledTimes(1);
  });
});

describe('deleting a saved page', () => {
  const key = 'saved/example-com';
  beforeEach(async () => {
    client.getSavedArticles.mockResolvedValue(ok([entry('p1', key), entry('p2', key)]));
    await feeds.loadSavedArticles('example-com');
  });

  it('removes the row after an ok answer and reloads the sites', async () => {
    client.deleteSavedArticle.mockResolvedValueOnce(ok(null));
    client.listSavedSites.mockResolvedValueOnce(ok([site('example-com', 1)]));
    await feeds.deleteSavedPage(feeds.feedEntries.current[key][0], 'example-com');
    expect(client.deleteSavedArticle).toHaveBeenCalledWith('saved/example-com/p1');
    expect(feeds.feedEntries.current[key].map((e) => e.title)).toEqual(['p2']);
    expect(feeds.savedSites.current[0].article_count).toBe(1);
  });

  it('closes the deleted page when it is open, once the deletion answered ok; other pages stay open', async () => {
    const [first, second] = feeds.feedEntries.current[key];
    client.openFile.mockResolvedValue(ok({ kind: 'Markdown' }));
    await feeds.openEntry(second);
    client.deleteSavedArticle.mockResolvedValueOnce(ok(null));
    await feeds.deleteSavedPage(first, 'example-com');
    expect(documents.currentFile.current).toBe(second.article_path);

    client.deleteSavedArticle.mockResolvedValueOnce(error('Permission denied (os error 13)'));
    await feeds.deleteSavedPage(second, 'example-com');
    expect(documents.currentFile.current).toBe(second.article_path);

    client.deleteSavedArticle.mockResolvedValueOnce(ok(null));
    await feeds.deleteSavedPage(second, 'example-com');
    expect(documents.currentFile.current).toBeNull();
    expect(documents.currentContent.current).toBeNull(); // the library view
  });

  it('keeps the row when the deletion answered an error, and changes nothing when the call failed', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    client.deleteSavedArticle.mockResolvedValueOnce(error('Permission denied (os error 13)'));
    await feeds.deleteSavedPage(feeds.feedEntries.current[key][0], 'example-com');
    expect(feeds.feedEntries.current[key]).toHaveLength(2);
    expect(client.listSavedSites).toHaveBeenCalledTimes(1);

    client.deleteSavedArticle.mockRejectedValueOnce(new Error('bridge failure'));
    await feeds.deleteSavedPage(feeds.feedEntries.current[key][0], 'example-com');
    expect(feeds.feedEntries.current[key]).toHaveLength(2);
    expect(client.listSavedSites).toHaveBeenCalledTimes(1);
    expect(errors).toHaveBeenCalledWith('Delete failed:', expect.any(Error));
    errors.mockRestore();
  });
});

describe('the feed events', () => {
  it('reloads on new entries, logs errors, publishes progress, and stops all three', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const stop = await feeds.listenFeedEvents();
    client.listFeeds.mockResolvedValue(ok([feed('a', 5)]));
    handlers.get('feed:new-entries')!({ payload: { feed_id: 'a', feed_title: 'A', count: 2 } });
    await settle();
    expect(feeds.unreadCounts.current).toEqual({ a: 5 });
    handlers.get('feed:error')!({ payload: { feed_id: 'a', error: 'HTTP 500' } });
    expect(errors).toHaveBeenCalledWith('Feed error:', { feed_id: 'a', error: 'HTTP 500' });
    handlers.get('feed:subscribe-progress')!({ payload: { feed_id: 'a', feed_title: 'A', current: 2, total: 3 } });
    expect(feeds.subscriptionProgress.current).toEqual({ feedId: 'a', feedTitle: 'A', current: 2, total: 3 });
    stop();
    expect(stopped.sort()).toEqual(['feed:error', 'feed:new-entries', 'feed:subscribe-progress']);
    errors.mockRestore();
  });

  it('when listening cannot start, what had started is stopped and a no-op comes back', async () => {
    listenFailsAt = 'feed:subscribe-progress';
    const stop = await feeds.listenFeedEvents();
    expect(stopped.sort()).toEqual(['feed:error', 'feed:new-entries']);
    stop();
    expect(stopped).toHaveLength(2);
  });
});
