#include "feeds/subscribe/scheduler.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "feeds/manager.hpp"
#include "feeds/subscribe/due.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "support/time_text.hpp"

namespace doroze {

namespace {

// No failure stops the scheduler, not even one that escapes a refresh as an exception.
template <class Work>
void guarded(Work&& work) {
  try {
    work();
  } catch (...) {
  }
}

std::vector<std::string> due_at_start(FeedManager& manager) {
  auto store = manager.store().read();
  return feeds::select_due_feeds(store->config.feeds, utc_now(),
                                 store->config.defaults.refresh_interval_minutes);
}

std::uint32_t refresh_interval(FeedManager& manager) {
  auto store = manager.store().read();
  return store->config.defaults.refresh_interval_minutes;
}

}  // namespace

std::chrono::milliseconds scheduler_pause(std::uint32_t interval_minutes,
                                          std::chrono::milliseconds minute) {
  using Rep = std::chrono::milliseconds::rep;
  const Rep minutes = std::max<Rep>(interval_minutes, 1);
  const Rep length = std::max<Rep>(minute.count(), 0);
  if (length != 0 && minutes > std::numeric_limits<Rep>::max() / length) {
    return std::chrono::milliseconds::max();
  }
  return std::chrono::milliseconds(minutes * length);
}

void run_feed_scheduler(std::shared_ptr<FeedManager> manager, CancellationToken token,
                        std::chrono::milliseconds minute) {
  std::vector<std::string> due;
  guarded([&] { due = due_at_start(*manager); });
  // A failure here is not reported: the next cycle tries the subscription again.
  guarded([&] { (void)feeds::refresh_feeds(*manager, due, feeds::FailureReports::Lines, &token); });
  if (token.cancelled()) return;
  for (;;) {
    std::uint32_t interval = 0;
    guarded([&] { interval = refresh_interval(*manager); });
    if (token.wait_for(scheduler_pause(interval, minute))) return;
    // Its failures have reached the page as "feed:error" events.
    guarded([&] { (void)feeds::refresh_all(*manager, &token); });
  }
}

}  // namespace doroze
