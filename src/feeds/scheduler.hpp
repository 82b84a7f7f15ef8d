#pragma once
// The background refresh of every subscription, started once by the setup hook and running
// until the process ends.

#include <atomic>
#include <memory>

namespace doroze {

class FeedManager;

// Asked to stop by whoever holds a copy; the setup hook keeps none, so nothing stops the
// scheduler.
class CancellationToken {
 public:
  void cancel() { state_->store(true); }
  bool cancelled() const { return state_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> state_ = std::make_shared<std::atomic<bool>>(false);
};

// Runs the refresh cycles of the subscriptions until the token is cancelled. The cycles come
// with subscribing and refreshing; until then the scheduler has nothing to do and returns.
void run_feed_scheduler(const std::shared_ptr<FeedManager>& manager, CancellationToken token);

}  // namespace doroze
