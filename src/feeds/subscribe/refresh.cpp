#include "feeds/subscribe/refresh.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "feeds/articles/save_article.hpp"
#include "feeds/manager.hpp"
#include "feeds/store/ids.hpp"
#include "feeds/subscribe/due.hpp"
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
  std::vector<EntryInfo> added;
  for (PlannedEntry& planned : choose_new_entries(feed->entries, std::move(stored.folders),
                                                  stored.starred, target->retention)) {
    const FeedEntry& entry = feed->entries[planned.index];
    // A failure is tried again by a later refresh while the entry has no article.
    auto saved =
        save_feed_entry(manager, feed_id, entry, *entry.link, std::move(planned.folder), &client);
    if (saved) added.push_back(std::move(*saved));
  }

  {
    // A prune that removes nothing writes nothing.
    auto store = manager.store().write();
    (void)prune_entries(*store, feed_id, target->retention);
  }
  return Refreshed{std::move(added), std::move(target->title)};
}

void announce(FeedManager& manager, std::string_view feed_id, const Refreshed& refreshed) {
  if (refreshed.added.empty()) return;
  manager.events().new_entries(feed_id, refreshed.title,
                               static_cast<std::uint32_t>(refreshed.added.size()));
}

}  // namespace

std::vector<PlannedEntry> name_new_entries(const std::vector<FeedEntry>& entries, std::size_t first,
                                           ArticleFolders& stored) {
  std::vector<PlannedEntry> planned;
  std::set<std::string, std::less<>> listed;  // sources met earlier in this feed
  for (std::size_t i = 0; i < std::min(first, entries.size()); ++i) {
    const FeedEntry& entry = entries[i];
    if (!entry.link || stored.folder_of(*entry.link)) continue;
    if (listed.insert(source_key(*entry.link)).second) planned.push_back({i, {}});
  }
  // Names are claimed oldest first (by date, then from the end of the feed, which lists the
  // newest first), so that of several entries of one stem the later ones take the suffixes and
  // the folders sort in the order the entries were published, as pruning expects.
  std::vector<PlannedEntry*> order;
  for (PlannedEntry& entry : planned) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(), [&](const PlannedEntry* a, const PlannedEntry* b) {
    const auto& date_a = entries[a->index].date;
    const auto& date_b = entries[b->index].date;
    if (date_a != date_b) return date_a < date_b;  // an undated entry counts as the oldest
    return a->index > b->index;
  });
  for (PlannedEntry* entry : order) {
    const FeedEntry& source = entries[entry->index];
    entry->folder = stored.claim(entry_stem(source.title, source.date), *source.link);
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
  for (const PlannedEntry& entry : fresh) names.push_back(entry.folder);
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

FeedRefreshResult refresh_all(FeedManager& manager, const CancellationToken* stop) {
  std::vector<std::string> ids;
  {
    auto store = manager.store().read();
    ids = collect_feed_ids(store->config.feeds);
  }
  // The fetch times of all the refreshes go to the store in one save at the end, instead of a
  // save of the whole store per subscription. Stamps lost to a crash midway only make those
  // subscriptions due again at the next start.
  FetchStamps stamps;
  FeedRefreshResult result;
  for (const std::string& id : ids) {
    if (stop != nullptr && stop->cancelled()) break;
    auto refreshed = fetch_store_and_prune(manager, id);
    if (refreshed) {
      stamps.emplace_back(id, utc_now_text());
      announce(manager, id, *refreshed);
      ++result.feeds_refreshed;
      result.new_entries += static_cast<std::uint32_t>(refreshed->added.size());
    } else {
      result.errors.push_back(fmt::format("{}: {}", id, refreshed.error()));
      manager.events().error(id, refreshed.error());
    }
  }
  save_fetch_times(manager, stamps);
  return result;
}

}  // namespace doroze::feeds
