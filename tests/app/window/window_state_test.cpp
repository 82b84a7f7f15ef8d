#include "app/window/window_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

TEST(WindowState, RoundTripsThroughTheFile) {
  testing::TempDir dir;
  const auto file = dir.path() / "com.vuro.doroze" / ".window-state.json";
  EXPECT_TRUE(load_window_states(file).empty());
  WindowStates states;
  states["main"] = WindowGeometry{812, 640, -20, 44, true, true, true, false};
  ASSERT_TRUE(save_window_states(file, states));
  EXPECT_EQ(load_window_states(file), states);
  states["main"].maximized = false;
  ASSERT_TRUE(save_window_states(file, states));
  EXPECT_EQ(load_window_states(file), states);
}

TEST(WindowState, KeepsADamagedFileAside) {
  testing::TempDir dir;
  const auto file = dir.path() / ".window-state.json";
  for (const char* text : {"{", R"({"main":{"width":"wide"}})", R"([1,2])",
                           R"({"main":{"width":1,"height":1,"x":1,"y":1},"main":{}})"}) {
    std::ofstream(file) << text;
    EXPECT_TRUE(load_window_states(file).empty()) << text;
    EXPECT_FALSE(std::filesystem::exists(file)) << text;
  }
}

TEST(WindowState, RestoresThePositionOnlyOnAPresentMonitor) {
  const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    int32_t x, y;
    bool position_kept;
  };
  const Case cases[] = {
      {100, 100, true},   {2000, 500, true},  {-300, 10, true},   // partly off the left edge
      {3300, 100, false}, {100, 1100, false}, {-900, 10, false},  // wholly off every monitor
      {100, -40, false},                                          // title bar above the top edge
  };
  for (const auto& c : cases) {
    const auto plan = plan_restore(WindowGeometry{800, 600, c.x, c.y}, monitors);
    EXPECT_EQ(plan.position.has_value(), c.position_kept) << c.x << "," << c.y;
    ASSERT_TRUE(plan.size);
    EXPECT_EQ(*plan.size, std::make_pair(800, 600));
  }
  EXPECT_FALSE(plan_restore(WindowGeometry{800, 600, 10, 10}, {}).position);
  EXPECT_FALSE(plan_restore(WindowGeometry{0, 600, 10, 10}, monitors).size);
}

}  // namespace
}  // namespace doroze
