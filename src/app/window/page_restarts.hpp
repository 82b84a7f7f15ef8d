#pragma once
// When to start the page's process again after it ended: after a short wait the first time, then
// after one that doubles with each further end in a row, and not at all after a few in a row (a
// page that ends at every start would otherwise loop for ever behind a blank window). A page that
// stayed up for a while starts a new row.

#include <chrono>
#include <optional>

namespace doroze {

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;

  // Ends in a row after which the page is no longer started again.
  static constexpr int kEndsBeforeGivingUp = 4;
  // The wait before the first start again; each further one in a row waits twice as long.
  static constexpr std::chrono::milliseconds kFirstWait{500};
  // A page that stayed up this long since it was last started ended on its own, not in a row.
  static constexpr std::chrono::seconds kSteadyAfter{30};

  // The page's process ended at `now`: the wait before starting it again, or none to give up.
  std::optional<std::chrono::milliseconds> ended(Clock::time_point now);
  // The page was started (again) at `now`.
  void started(Clock::time_point now) { last_start_ = now; }
  // The user asked for the page again after the program gave up: a new row.
  void reset() { in_a_row_ = 0; }

  int ends_in_a_row() const { return in_a_row_; }

 private:
  int in_a_row_ = 0;
  std::optional<Clock::time_point> last_start_;
};

}  // namespace doroze
