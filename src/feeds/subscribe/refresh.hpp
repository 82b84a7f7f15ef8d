#pragma once
// Keeping the subscriptions current: fetch a subscription's feed, store its entries whose
// article is not stored yet (told by their id, else by their link), try again the stored
// entries whose page or some of whose pictures could not be fetched before, stamp the fetch
// time, prune to the retention and tell the page.
//
// A refresh and an unsubscription of one feed exclude each other (the feed's lock,
// store/feed_lock.hpp): every entry is written while the feed is still subscribed, and a feed
// unsubscribed while it was refreshed answers an error, not the entries it no longer has.
//
// The store lock is taken only for a moment at a time (to look up the subscription, to list the
// folders, to stamp and prune) and never across a network request or the writing of an article,
// so the other feed commands go on while a refresh fetches. Entries are stored one after another,
// their pages downloading one after another a few ahead (subscribe/page_prefetch.hpp), all
// within the refresh's time (TimeLimits::operation): the pages left when it is spent are stored
// from the feed's own text, the pictures left keep their addresses, and both are tried again by
// a later refresh.
//
// An entry that pruning would remove right after it was stored (older than the `retention`
// newest unstarred entries) is not fetched at all, so a feed that lists more entries than the
// subscription keeps does not download its old entries again at every refresh.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/articles/entry_folders.hpp"
#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/records.hpp"
#include "feeds/subscribe/page_prefetch.hpp"
#include "support/cancellation.hpp"
#include "support/result.hpp"

namespace doroze {
class FeedManager;
}

namespace doroze::feeds {

using StemSet = std::set<std::string, std::less<>>;

// An entry to store, by its position in the feed, and the folder it goes to.
struct PlannedEntry {
  std::size_t index = 0;
  std::string folder;
  // The folder holds the entry already, made from the feed's own text or with pictures left for
  // later: what was left is tried again.
  bool retry = false;
  // Whether its page is fetched: a new entry's is, a retried one's only while the folder holds
  // the feed's own text (a retry of pictures alone asks for the pictures named, no page).
  bool fetch_page = true;
  bool operator==(const PlannedEntry&) const = default;
};

// The entries among the first `first` of the feed that a save stores, in feed order: those with
// a link that are not stored yet (`stored`, told by their id, else by their link) and not listed
// earlier in the feed, each with the folder it claims in `stored` (its stem, or the stem with a
// suffix when another article has that name), and the stored ones whose page or some of whose
// pictures could not be had before and whose retries are not spent, in their own folders.
// Subscription and refresh both choose this way.
std::vector<PlannedEntry> name_new_entries(const std::vector<FeedEntry>& entries, std::size_t first,
                                           ArticleFolders& stored);

// The pages of the planned entries that fetch one, in their order, to fetch ahead of their
// storing.
std::vector<PagePrefetch::Page> pages_to_fetch(const std::vector<PlannedEntry>& planned,
                                               const std::vector<FeedEntry>& entries);

// Stores one planned entry of the feed `feed_id` (save_feed_entry, while the feed is
// subscribed) with its page as a PagePrefetch brought it. An entry whose page the prefetch no
// longer brings (it found the feed gone) is fetched by the save itself, which first refuses it
// when the feed is gone.
Result<EntryInfo> save_planned_entry(FeedManager& manager, std::string_view feed_id,
                                     const FeedEntry& entry, PlannedEntry& planned,
                                     const HttpClient& client,
                                     std::optional<Result<FetchedArticle>> page);

// What a refresh stores: the new entries of the whole feed, but only those that pruning to
// `retention` would keep once they stand beside the stored folders (newest first by name; the
// folder names in `starred` are kept and not counted, as pruning does).
std::vector<PlannedEntry> choose_new_entries(const std::vector<FeedEntry>& entries,
                                             ArticleFolders stored, const StemSet& starred,
                                             std::uint32_t retention);

// Refreshes one subscription; the entries stored by this refresh, in feed order. "Feed '{}' not
// found" when no subscription has the id; a failed fetch answers its text and changes nothing.
Result<std::vector<EntryInfo>> refresh_one(FeedManager& manager, std::string_view feed_id);

// How a refresh of several feeds tells of a feed whose refresh failed: by a line of its answer
// alone, or by a "feed:error" event too.
enum class FailureReports { Lines, Events };

// Refreshes the subscriptions of `ids` (each once), a few at a time, each taking the next id
// as it is done, so a slow feed holds up none of the others. A feed's entries are announced as
// soon as its refresh ends; a failure becomes a line "{id}: {text}" (in the order of `ids`) and,
// with FailureReports::Events, a "feed:error" event as it happens. No further refresh begins
// once `stop` is cancelled.
FeedRefreshResult refresh_feeds(FeedManager& manager, const std::vector<std::string>& ids,
                                FailureReports reports, const CancellationToken* stop = nullptr);

// Refreshes every subscription of feeds.json (refresh_feeds), telling of failures by events.
FeedRefreshResult refresh_all(FeedManager& manager, const CancellationToken* stop = nullptr);

}  // namespace doroze::feeds
