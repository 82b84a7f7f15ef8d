#pragma once
// Keeping the subscriptions current: fetch a subscription's feed, store its entries that have
// no folder yet, stamp the fetch time, prune to the retention and tell the page.
//
// The store lock is taken only for a moment at a time (to look up the subscription, to list the
// folders, to stamp and prune) and never across a network request or the writing of an article,
// so the other feed commands go on while a refresh fetches. Entries are stored one after another.
//
// An entry that pruning would remove right after it was stored (older than the `retention`
// newest unstarred entries) is not fetched at all, so a feed that lists more entries than the
// subscription keeps does not download its old entries again at every refresh.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/records.hpp"
#include "support/cancellation.hpp"
#include "support/result.hpp"

namespace doroze {
class FeedManager;
}

namespace doroze::feeds {

using StemSet = std::set<std::string, std::less<>>;

// The positions, in feed order, of the entries a refresh stores: those with a link whose folder
// (their stem) is not among `stored`, only the first of several that share a stem, and only
// those that pruning to `retention` would keep once they stand beside the stored folders
// (newest first by name; the stems in `starred` are kept and not counted, as pruning does).
std::vector<std::size_t> choose_new_entries(const std::vector<FeedEntry>& entries,
                                            const StemSet& stored, const StemSet& starred,
                                            std::uint32_t retention);

// Refreshes one subscription; the entries stored by this refresh, in feed order. "Feed '{}' not
// found" when no subscription has the id; a failed fetch answers its text and changes nothing.
Result<std::vector<EntryInfo>> refresh_one(FeedManager& manager, std::string_view feed_id);

// Refreshes every subscription in the order of feeds.json, one after another; a failure becomes
// a line "{id}: {text}" and a "feed:error" event. Stops before the next subscription once `stop`
// is cancelled.
FeedRefreshResult refresh_all(FeedManager& manager, const CancellationToken* stop = nullptr);

}  // namespace doroze::feeds
