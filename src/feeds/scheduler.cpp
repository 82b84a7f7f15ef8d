#include "feeds/scheduler.hpp"

namespace doroze {

void run_feed_scheduler(const std::shared_ptr<FeedManager>& /*manager*/,
                        CancellationToken /*token*/) {}

}  // namespace doroze
