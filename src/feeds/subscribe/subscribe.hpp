#pragma once
// Subscribing to a feed: fetch and parse it, take its id from its title, reserve the id in the
// store, fetch the site's icon, then store the first entries with a "feed:subscribe-progress"
// event after each (in feed order), and answer with the new subscription's row. The entries'
// pages download one after another, a few ahead of a few workers that store them at once.
//
// An id that is taken is refused before anything else is downloaded or written, and the id is
// added to the store (under the write lock, checked again there) before the icon is fetched into
// the feed's folder, so a subscription that collides with another never touches that one's files.
// The store lock is never held across a network request or the storing of an entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/records.hpp"
#include "support/result.hpp"

namespace doroze {
class FeedManager;
}

namespace doroze::feeds {

// Entries stored at subscription when the caller names no count.
inline constexpr std::uint32_t kDefaultSubscribeCount = 10;

// The id of a feed: the slug of its title. A title that leaves no slug takes the slug of the
// address's host (then "feed"), and a slug that names the saved pages' folder becomes
// "saved-feed", so the id is always one folder of its own.
std::string subscription_feed_id(std::string_view title, std::string_view url);

// How many of `available` entries are stored: `count` (10 when absent); 0 or more than there are
// means all.
std::size_t subscribe_entry_count(std::optional<std::uint32_t> count, std::size_t available);

// The new subscription's row, its icon path relative to the feeds folder; or the failure text.
// A subscription that an unsubscription overtook while it stored its first entries answers
// "Feed '{}' was unsubscribed while it was being subscribed" and leaves no folder behind.
Result<FeedInfo> subscribe(FeedManager& manager, std::string_view url,
                           std::optional<std::uint32_t> count);

}  // namespace doroze::feeds
