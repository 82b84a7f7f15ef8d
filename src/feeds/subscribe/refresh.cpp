#include "feeds/subscribe/refresh.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "feeds/articles/save_article.hpp"
#include "feeds/manager.hpp"
#include "feeds/store/feed_lock.hpp"
#include "feeds/store/ids.hpp"
#include "feeds/subscribe/due.hpp"
#include "support/parallel_for.hpp"
#include "support/slug.hpp"
#include "support/time_text.hpp"

namespace doroze::feeds {

namespace {

// What a refresh copies of its subscription before it lets the lock go.
struct RefreshTarget {
  std::string url;
  std::string title;
  std::uint32_t retention = 0;
};

Result<RefreshTarget> find_target(FeedManager& manager, std::string_view feed_id) {
  auto store = manager.store().read();
  for (const FeedSubscription& feed : store->config.feeds) {
    if (feed.id != feed_id) continue;
    // A hand-edited feeds.json may hold an id that names no folder of ours.
    if (auto valid = check_feed_id(feed.id); !valid) return std::move(valid).take_error();
    return RefreshTarget{feed.url, feed.title, feed.retention};
  }
  return fail(fmt::format("Feed '{}' not found", feed_id));
}

// The feed's stored articles and its starred folders.
struct StoredEntries {
  ArticleFolders folders;
  StemSet starred;
};

// A folder counts as stored once it holds its article.md; one without (left by hand or by an
// older version cut short) is fetched again, which replaces it.
StoredEntries stored_entries(FeedManager& manager, std::string_view feed_id) {
  StoredEntries stored;
  auto store = manager.store().read();
  stored.folders = ArticleFolders::read(*store, feed_id);
  const std::string prefix = std::string(feed_id) + "/";
  for (auto it = store->state.entries.lower_bound(prefix);
       it != store->state.entries.end() && it->first.starts_with(prefix); ++it) {
    if (it->second.starred) stored.starred.insert(it->first.substr(prefix.size()));
  }
  return stored;
}

// The fetch time of each refreshed subscription, by id.
using FetchStamps = std::vector<std::pair<std::string, std::string>>;

// Sets each subscription's fetch time (those still there); true when one was set.
bool stamp_fetch_times(FeedStore& draft, const FetchStamps& stamps) {
  bool stamped = false;
  for (const auto& [feed_id, at] : stamps) {
    for (FeedSubscription& feed : draft.config.feeds) {
      if (feed.id == feed_id) {
        feed.last_fetched = at;
        stamped = true;
        break;
      }
    }
  }
  return stamped;
}

// Stamps the fetch times in one save of the store. A failure is dropped, as the refreshes have
// their entries whatever happens to the store.
void save_fetch_times(FeedManager& manager, const FetchStamps& stamps) {
  if (stamps.empty()) return;
  auto store = manager.store().write();
  (void)change_feed_store(
      *store, [&](FeedStore& draft) -> Result<bool> { return stamp_fetch_times(draft, stamps); });
}

// What a refresh stored, and the subscription's title for its event.
struct Refreshed {
  std::vector<EntryInfo> added;
  std::string title;
  std::uint32_t unfetched = 0;  // entries stored or tried again whose page could not be had
};

// Fetches the feed and stores its new entries, then prunes: all of a refresh but the stamp of
// its fetch time, which the caller saves (one refresh at a time, or all of them at once), and
// the event.
Result<Refreshed> fetch_store_and_prune(FeedManager& manager, std::string_view feed_id) {
  auto target = find_target(manager, feed_id);
  if (!target) return std::move(target).take_error();

  // One budget of downloaded bytes for the refresh; only the feed's host may be private.
  const HttpClient client = manager.client().for_operation(target->url);
  auto feed = fetch_feed(client, target->url);
  if (!feed) return std::move(feed).take_error();

  StoredEntries stored = stored_entries(manager, feed_id);
  Refreshed refreshed;
  std::vector<PlannedEntry> chosen = choose_new_entries(feed->entries, std::move(stored.folders),
                                                        stored.starred, target->retention);
  PagePrefetch prefetch(client, pages_to_fetch(chosen, feed->entries),
                        [&] { return subscribed_on_disk(manager.dir(), feed_id); });
  for (PlannedEntry& planned : chosen) {
    const FeedEntry& entry = feed->entries[planned.index];
    // A failure is tried again by a later refresh while the entry has no article; an entry
    // whose page could not be had is stored from the feed and tried again too.
    auto page = planned.fetch_page ? prefetch.next() : std::nullopt;
    auto saved = save_planned_entry(manager, feed_id, entry, planned, client, std::move(page));
    if (planned.retry) {
      if (!saved || saved->fetch_error) ++refreshed.unfetched;  // stays as the feed gave it
      continue;
    }
    if (!saved) continue;
    if (saved->fetch_error) ++refreshed.unfetched;
    refreshed.added.push_back(std::move(*saved));
  }

  {
    auto store = manager.store().write();
    // Unsubscribed meanwhile (here or in another process): its folder went with it, and the
    // entries written before are not answered.
    auto feed_lock = lock_feed(store->dir, feed_id);
    if (!feed_lock) return std::move(feed_lock).take_error();
    if (!subscribed_on_disk(store->dir, feed_id)) {
      unlink_feed_lock(store->dir, feed_id);
      return fail(fmt::format("Feed '{}' was unsubscribed while it was being refreshed", feed_id));
    }
    // A prune that removes nothing writes nothing.
    (void)prune_entries(*store, feed_id, target->retention);
  }
  refreshed.title = std::move(target->title);
  return refreshed;
}

// How many feeds a refresh of several works on at once: a feed whose server drips holds up only
// its own worker, for its own budget (TimeLimits::operation), while the others go on; few
// enough to stay gentle on the disk and the processor.
constexpr std::size_t kFeedsAtOnce = 4;

void announce(FeedManager& manager, std::string_view feed_id, const Refreshed& refreshed) {
  if (refreshed.added.empty()) return;
  manager.events().new_entries(feed_id, refreshed.title,
                               static_cast<std::uint32_t>(refreshed.added.size()));
}

}  // namespace

std::vector<PagePrefetch::Page> pages_to_fetch(const std::vector<PlannedEntry>& planned,
                                               const std::vector<FeedEntry>& entries) {
  std::vector<PagePrefetch::Page> pages;
  pages.reserve(planned.size());
  for (const PlannedEntry& entry : planned) {
    if (!entry.fetch_page) continue;
    const FeedEntry& listed = entries[entry.index];
    pages.push_back({*listed.link, listed.title});
  }
  return pages;
}

Result<EntryInfo> save_planned_entry(FeedManager& manager, std::string_view feed_id,
                                     const FeedEntry& entry, PlannedEntry& planned,
                                     const HttpClient& client,
                                     std::optional<Result<FetchedArticle>> page) {
  EntrySaving saving{std::move(planned.folder), planned.retry, true, &client, std::move(page)};
  return save_feed_entry(manager, feed_id, entry, *entry.link, std::move(saving));
}

std::vector<PlannedEntry> name_new_entries(const std::vector<FeedEntry>& entries, std::size_t first,
                                           ArticleFolders& stored) {
  // The entries to look at: those with a link, each once (an id listed twice, or a link listed
  // twice by entries without an id, is one entry).
  std::vector<std::size_t> listed;
  std::set<std::string, std::less<>> keys;
  for (std::size_t i = 0; i < std::min(first, entries.size()); ++i) {
    const FeedEntry& entry = entries[i];
    if (!entry.link) continue;
    std::string key = entry.id ? "id " + *entry.id : "link " + source_key(*entry.link);
    if (keys.insert(std::move(key)).second) listed.push_back(i);
  }

  // Which of them are stored: by id first; then the folders without an id (stored before ids
  // were kept) go to the entries with an id that name their link, each folder to one entry, the
  // entry whose stem names it before any other; then the entries without an id, by link.
  std::map<std::size_t, std::string> found;
  const auto stem_of = [&](std::size_t i) { return entry_stem(entries[i].title, entries[i].date); };
  for (const std::size_t i : listed) {
    if (!entries[i].id) continue;
    if (auto folder = stored.folder_of_id(*entries[i].id)) found.emplace(i, std::move(*folder));
  }
  for (const bool by_stem : {true, false}) {
    for (const std::size_t i : listed) {
      if (!entries[i].id || found.contains(i)) continue;
      const std::string stem = stem_of(i);
      for (const std::string& folder : stored.folders_without_id(*entries[i].link)) {
        if (by_stem && !folder_named_by_stem(folder, stem)) continue;
        stored.adopt(folder, *entries[i].id);
        found.emplace(i, folder);
        break;
      }
    }
  }
  for (const std::size_t i : listed) {
    if (entries[i].id) continue;
    if (auto folder = stored.folder_of(*entries[i].link)) found.emplace(i, std::move(*folder));
  }

  std::vector<PlannedEntry> planned;
  for (const std::size_t i : listed) {
    const auto it = found.find(i);
    if (it == found.end()) {
      planned.push_back({i, {}});
    } else if (!stored.complete(it->second)) {
      planned.push_back({i, it->second, true, !stored.page_fetched(it->second)});
    }
  }
  // Names are claimed oldest first (by date, then from the end of the feed, which lists the
  // newest first), so that of several entries of one stem the later ones take the suffixes and
  // the folders sort in the order the entries were published, as pruning expects.
  std::vector<PlannedEntry*> order;
  for (PlannedEntry& entry : planned) {
    if (!entry.retry) order.push_back(&entry);
  }
  std::stable_sort(order.begin(), order.end(), [&](const PlannedEntry* a, const PlannedEntry* b) {
    const auto& date_a = entries[a->index].date;
    const auto& date_b = entries[b->index].date;
    if (date_a != date_b) return date_a < date_b;  // an undated entry counts as the oldest
    return a->index > b->index;
  });
  for (PlannedEntry* entry : order) {
    const FeedEntry& source = entries[entry->index];
    entry->folder = stored.claim_entry(stem_of(entry->index), {source.id, *source.link});
  }
  return planned;
}

std::vector<PlannedEntry> choose_new_entries(const std::vector<FeedEntry>& entries,
                                             ArticleFolders stored, const StemSet& starred,
                                             std::uint32_t retention) {
  const std::vector<std::string> before = stored.names();
  std::vector<PlannedEntry> fresh = name_new_entries(entries, entries.size(), stored);

  // Pruning's walk over the folders there would be: newest (greatest name) first, starred ones
  // kept without being counted, the others beyond the retention removed.
  std::vector<std::string_view> names(before.begin(), before.end());
  for (const PlannedEntry& entry : fresh) {
    if (!entry.retry) names.push_back(entry.folder);  // a retried one is stored already
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  StemSet pruned;
  std::uint64_t kept = 0;
  for (const std::string_view name : names) {
    if (starred.contains(name)) continue;
    if (++kept > retention) pruned.emplace(name);
  }
  std::erase_if(fresh, [&](const PlannedEntry& entry) { return pruned.contains(entry.folder); });
  return fresh;
}

Result<std::vector<EntryInfo>> refresh_one(FeedManager& manager, std::string_view feed_id) {
  auto refreshed = fetch_store_and_prune(manager, feed_id);
  if (!refreshed) return std::move(refreshed).take_error();
  save_fetch_times(manager, {{std::string(feed_id), utc_now_text()}});
  announce(manager, feed_id, *refreshed);
  return std::move(refreshed->added);
}

FeedRefreshResult refresh_feeds(FeedManager& manager, const std::vector<std::string>& ids,
                                FailureReports reports, const CancellationToken* stop) {
  // Each feed once: a feed listed twice (in a feeds.json edited by hand) is not refreshed twice
  // at the same time.
  std::vector<std::string> distinct;
  std::set<std::string_view> seen;
  for (const std::string& id : ids) {
    if (seen.insert(id).second) distinct.push_back(id);
  }
  std::vector<std::optional<Result<Refreshed>>> outcomes(distinct.size());
  std::vector<std::string> fetched_at(distinct.size());
  parallel_for(
      distinct.size(), kFeedsAtOnce,
      [&](std::size_t i) {
        const std::string& id = distinct[i];
        Result<Refreshed> refreshed = fetch_store_and_prune(manager, id);
        // Told as soon as this feed is done, whatever the others still fetch.
        if (refreshed) {
          fetched_at[i] = utc_now_text();
          announce(manager, id, *refreshed);
        } else if (reports == FailureReports::Events) {
          manager.events().error(id, refreshed.error());
        }
        outcomes[i] = std::move(refreshed);
      },
      [&] { return stop == nullptr || !stop->cancelled(); });

  // The fetch times of all the refreshes go to the store in one save at the end, instead of a
  // save of the whole store per subscription. Stamps lost to a crash midway only make those
  // subscriptions due again at the next start.
  FetchStamps stamps;
  FeedRefreshResult result;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (!outcomes[i]) continue;  // not begun: the refresh was stopped
    const Result<Refreshed>& refreshed = *outcomes[i];
    if (refreshed) {
      stamps.emplace_back(distinct[i], std::move(fetched_at[i]));
      ++result.feeds_refreshed;
      result.new_entries += static_cast<std::uint32_t>(refreshed->added.size());
      result.unfetched_entries += refreshed->unfetched;
    } else {
      result.errors.push_back(fmt::format("{}: {}", distinct[i], refreshed.error()));
    }
  }
  save_fetch_times(manager, stamps);
  return result;
}

FeedRefreshResult refresh_all(FeedManager& manager, const CancellationToken* stop) {
  std::vector<std::string> ids;
  {
    auto store = manager.store().read();
    ids = collect_feed_ids(store->config.feeds);
  }
  return refresh_feeds(manager, ids, FailureReports::Events, stop);
}

}  // namespace doroze::feeds
