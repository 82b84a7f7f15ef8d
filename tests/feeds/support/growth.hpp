#pragma once
// How work grows with its input, measured rather than timed against a fixed bound: the best of
// a few runs at a small and at a large size, as a ratio. Work that is linear in its input takes
// about as many times longer as the input is larger; quadratic work takes the square of that.
// Sizes four times apart keep the two well apart (4 against 16) on a busy machine.
//
// The runs are timed in the process's CPU time, not on the wall clock: with more runnable
// processes than cores, a run longer than the scheduler's slice also waits while others run, so
// on the wall clock the large run grew by more than its work.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace doroze::testing {

// The large run's time over the small run's, each the best of `runs`. The runs alternate, so
// that a spell of load on the machine falls on both sizes alike rather than on one of them.
inline double time_ratio(const std::function<void()>& small, const std::function<void()>& large,
                         int runs = 3) {
  const auto cpu_now = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  const auto timed = [&](const std::function<void()>& work) {
    const auto start = cpu_now();
    work();
    return cpu_now() - start;
  };
  auto small_best = std::chrono::nanoseconds::max();
  auto large_best = small_best;
  for (int i = 0; i < runs; ++i) {
    small_best = std::min(small_best, timed(small));
    large_best = std::min(large_best, timed(large));
  }
  // A floor of a microsecond keeps a run too quick to measure from dividing by nothing.
  const auto nanoseconds = [](std::chrono::nanoseconds d) {
    return std::max<double>(1000.0, static_cast<double>(d.count()));
  };
  return nanoseconds(large_best) / nanoseconds(small_best);
}

}  // namespace doroze::testing
