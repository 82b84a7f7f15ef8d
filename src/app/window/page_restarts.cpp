/*
 * Turns the count of ends in a row into the next wait, or into none.
 */
#include "app/window/page_restarts.hpp"

namespace doroze {

std::optional<std::chrono::milliseconds> PageRestarts::ended(Clock::time_point now) {
  if (last_start_ && now - *last_start_ >= kSteadyAfter) in_a_row_ = 0;
  ++in_a_row_;
  if (in_a_row_ >= kEndsBeforeGivingUp) return std::nullopt;
  // Ends 1, 2 and 3 wait 500, 1000 and 2000 ms.
  return kFirstWait * (1 << (in_a_row_ - 1));
}

}  // namespace doroze
