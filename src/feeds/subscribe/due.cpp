#include "feeds/subscribe/due.hpp"

#include "support/time_parse.hpp"

namespace doroze::feeds {

namespace {

// Whole minutes from `from` to `to`, truncated toward zero; negative when `from` is later.
std::int64_t whole_minutes_between(const UtcMoment& from, const UtcMoment& to) {
  // Years of RFC 3339 text keep both second counts far inside the range, so the difference
  // cannot overflow.
  std::int64_t seconds = to.seconds - from.seconds;
  if (seconds > 0 && to.nanoseconds < from.nanoseconds) --seconds;
  if (seconds < 0 && to.nanoseconds > from.nanoseconds) ++seconds;
  return seconds / 60;
}

bool is_due(const FeedSubscription& feed, const UtcMoment& now, std::int64_t interval_minutes) {
  if (!feed.last_fetched) return true;
  const auto last = parse_rfc3339(*feed.last_fetched);
  if (!last) return true;
  return whole_minutes_between(*last, now) > interval_minutes;
}

}  // namespace

std::vector<std::string> collect_feed_ids(const std::vector<FeedSubscription>& feeds) {
  std::vector<std::string> ids;
  ids.reserve(feeds.size());
  for (const FeedSubscription& feed : feeds) ids.push_back(feed.id);
  return ids;
}

std::vector<std::string> select_due_feeds(const std::vector<FeedSubscription>& feeds,
                                          const UtcMoment& now, std::int64_t interval_minutes) {
  std::vector<std::string> ids;
  for (const FeedSubscription& feed : feeds) {
    if (is_due(feed, now, interval_minutes)) ids.push_back(feed.id);
  }
  return ids;
}

}  // namespace doroze::feeds
