#pragma once
// A request to stop, shared by copies: whoever holds a copy may cancel, and a task that holds
// another copy sees it at once, also while it waits.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace doroze {

class CancellationToken {
 public:
  void cancel();
  bool cancelled() const;

  // Waits until `duration` has passed or the token is cancelled, whichever comes first; true
  // when cancelled. Any duration is safe: a long one is waited in slices, so no deadline is
  // ever computed past the clock's range.
  bool wait_for(std::chrono::milliseconds duration) const;

 private:
  struct State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool cancelled = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace doroze
