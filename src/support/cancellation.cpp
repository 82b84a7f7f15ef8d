#include "support/cancellation.hpp"

#include <algorithm>

namespace doroze {

void CancellationToken::cancel() {
  {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
  }
  state_->changed.notify_all();
}

bool CancellationToken::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

bool CancellationToken::wait_for(std::chrono::milliseconds duration) const {
  using namespace std::chrono;
  // An hour is far inside the clock's range and wakes a waiter of years only rarely.
  constexpr milliseconds kSlice = hours(1);
  const auto start = steady_clock::now();
  std::unique_lock lock(state_->mutex);
  while (!state_->cancelled) {
    const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start);
    if (elapsed >= duration) break;
    state_->changed.wait_for(lock, std::min(duration - elapsed, kSlice),
                             [&] { return state_->cancelled; });
  }
  return state_->cancelled;
}

}  // namespace doroze
