// The subscribed feeds as the page lists them, and the calls that refresh and shorten the list.
// Failures leave the list as it was.

import { writable } from 'svelte/store';
import { commandBindings } from '../generated/commands';
import type { FeedInfo } from '../generated/types';

export const feeds = writable<FeedInfo[]>([]);

export async function loadFeeds(): Promise<void> {
  try {
    const reply = await commandBindings.listFeeds();
    if (reply.status === 'ok') feeds.set(reply.data);
  } catch {
    // No back end to ask: the list stays.
  }
}

export async function unsubscribeFromFeed(feedId: string): Promise<void> {
  try {
    const reply = await commandBindings.unsubscribeFeed(feedId);
    if (reply.status === 'ok') await loadFeeds();
  } catch {
    // The feed stays listed.
  }
}
