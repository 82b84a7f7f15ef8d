/*
 * The threads share one counter and draw indices from it until it reaches the count or `go_on`
 * refuses.
 */
#include "support/parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace doroze {

void parallel_for(std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t)>& work,
                  const std::function<bool()>& go_on) {
  std::atomic<std::size_t> next{0};
  std::mutex failing;
  std::exception_ptr failure;
  const auto take_items = [&] {
    for (;;) {
      if (go_on && !go_on()) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      try {
        work(i);
      } catch (...) {
        const std::lock_guard lock(failing);
        // Only the first failure is kept; the thread then goes on to its next index.
        if (!failure) failure = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> running;
    // Zero threads count as one, and 8 threads for 3 items start 3. Leaving the block joins them,
    // so `failure` is read without the lock.
    const std::size_t started = std::min(std::max<std::size_t>(threads, 1), count);
    for (std::size_t t = 0; t < started; ++t) running.emplace_back(take_items);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace doroze
