#pragma once
// Which subscriptions the refresh goes through: all of them, or those due at start.

#include <cstdint>
#include <string>
#include <vector>

#include "feeds/store/store_files.hpp"
#include "support/time_text.hpp"

namespace doroze::feeds {

// The subscriptions' ids, in list order.
std::vector<std::string> collect_feed_ids(const std::vector<FeedSubscription>& feeds);

// The ids, in list order, of the subscriptions due for a refresh at `now`: never fetched, a
// last fetch time that is no RFC 3339 date-time, or more whole minutes (truncated toward zero)
// since the last fetch than `interval_minutes`. A last fetch in the future is never due.
std::vector<std::string> select_due_feeds(const std::vector<FeedSubscription>& feeds,
                                          const UtcMoment& now, std::int64_t interval_minutes);

}  // namespace doroze::feeds
