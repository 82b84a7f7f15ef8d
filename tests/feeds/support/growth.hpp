#pragma once
// How work grows with its input, measured rather than timed against a fixed bound: the best of
// a few runs at a small and at a large size, as a ratio. Work that is linear in its input takes
// about as many times longer as the input is larger; quadratic work takes the square of that.
// Sizes four times apart keep the two well apart (4 against 16) on a busy machine.

#include <algorithm>
#include <chrono>
#include <functional>

namespace doroze::testing {

// The large run's time over the small run's, each the best of `runs`.
inline double time_ratio(const std::function<void()>& small, const std::function<void()>& large,
                         int runs = 3) {
  const auto best = [runs](const std::function<void()>& work) {
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < runs; ++i) {
      const auto start = std::chrono::steady_clock::now();
      work();
      fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
    }
    // A floor of a microsecond keeps a run too quick to measure from dividing by nothing.
    return std::max<double>(1000.0, static_cast<double>(std::chrono::nanoseconds(fastest).count()));
  };
  const double small_time = best(small);
  return best(large) / small_time;
}

}  // namespace doroze::testing
