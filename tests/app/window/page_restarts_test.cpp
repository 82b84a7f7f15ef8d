#include "app/window/page_restarts.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

using namespace std::chrono_literals;

// A page that ends at every start is started again after 0.5, 1 and 2 s, then given up; one
// that stayed up a while starts a new row.
TEST(PageRestarts, WaitsLongerForEachEndInARowThenGivesUp) {
  PageRestarts restarts;
  auto now = PageRestarts::Clock::time_point{} + 1h;
  restarts.started(now);
  std::vector<std::optional<std::chrono::milliseconds>> waits;
  for (int i = 0; i < PageRestarts::kEndsBeforeGivingUp; ++i) {
    now += 2s;
    waits.push_back(restarts.ended(now));
    if (waits.back()) restarts.started(now += *waits.back());
  }
  EXPECT_EQ(waits, (std::vector<std::optional<std::chrono::milliseconds>>{500ms, 1000ms, 2000ms,
                                                                          std::nullopt}));
  EXPECT_EQ(restarts.ends_in_a_row(), 4);

  restarts.reset();
  restarts.started(now);
  EXPECT_EQ(restarts.ended(now + 1s), 500ms);
  restarts.started(now += 2s);
  EXPECT_EQ(restarts.ended(now + 1s), 1000ms);
  restarts.started(now += 3s);
  // Up for longer than a page that cannot start stays up: the next end is the first of a row.
  EXPECT_EQ(restarts.ended(now + PageRestarts::kSteadyAfter), 500ms);
}

}  // namespace
}  // namespace doroze
