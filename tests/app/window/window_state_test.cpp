/*
 * Checks how window geometry is saved to a JSON file, read back, and turned into the size and
 * position a window opens with. The file tests work in a temporary folder of their own, on what
 * save_window_states wrote or on a text written by hand. Text that cannot be accepted gives an
 * empty map and is moved away from its path. The restore tests pass plain numbers and monitor
 * rectangles to plan_restore, so they need no window or screen.
 */
#include "app/window/window_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

TEST(WindowState, RoundTripsThroughTheFile) {
  testing::TempDir dir;
  const auto file = dir.path() / "com.vuro.doroze" / ".window-state.json";
  // Neither the file nor its folder exists yet. That counts as no saved states, and the first save
  // must succeed although nothing here made the folder.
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
  // Cut-off text, a width of the wrong type, a list at the top, and "main" given twice. The first
  // "main" of the last text is complete, so a reader that kept the first of two equal keys would
  // accept it.
  for (const char* text : {"{", R"({"main":{"width":"wide"}})", R"([1,2])",
                           R"({"main":{"width":1,"height":1,"x":1,"y":1},"main":{}})"}) {
    std::ofstream(file) << text;
    EXPECT_TRUE(load_window_states(file).empty()) << text;
    EXPECT_FALSE(std::filesystem::exists(file)) << text;
  }
}

TEST(WindowState, WritesTheFileInItsLongStandingBytes) {
  testing::TempDir dir;
  const auto file = dir.path() / ".window-state.json";
  WindowStates states;
  states["main"] = WindowGeometry{812, 640, -20, 44, true, true, true, false};
  // Added after "main" but written before it: the entries come out sorted by name, not in the
  // order they were added.
  states["a print"] = WindowGeometry{300, 200, 0, 0, false, false, false, true};
  ASSERT_TRUE(save_window_states(file, states));
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "{\n"
            "  \"a print\": {\n"
            "    \"width\": 300,\n"
            "    \"height\": 200,\n"
            "    \"x\": 0,\n"
            "    \"y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": false,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": true\n"
            "  },\n"
            "  \"main\": {\n"
            "    \"width\": 812,\n"
            "    \"height\": 640,\n"
            "    \"x\": -20,\n"
            "    \"y\": 44,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  // An empty map has no line break between its braces, and saving it must leave nothing of the
  // longer text that was there.
  ASSERT_TRUE(save_window_states(file, {}));
  std::ifstream empty(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(empty), {}), "{}");
}

TEST(WindowState, ReadsTheFlagsAsOptionalAndEverythingElseStrictly) {
  testing::TempDir dir;
  const auto file = dir.path() / ".window-state.json";
  // Only the four numbers: the flags keep their defaults; keys it does not know are skipped.
  std::ofstream(file) << R"({"main":{"y":-3,"x":-2147483648,"height":1,"width":2,"prev_x":9}})";
  // The keys come in another order than they are written in, and x is the lowest value an int32_t
  // holds. The last four values are the defaults: not maximized, visible, decorated, not
  // fullscreen.
  EXPECT_EQ(load_window_states(file).at("main"),
            (WindowGeometry{2, 1, -2147483648, -3, false, true, true, false}));
  // One thing is wrong in each text: a flag that is not a boolean, an x one above the int32_t
  // maximum, a fraction, a missing width, and null in place of the entry.
  for (const char* text : {R"({"main":{"width":1,"height":1,"x":1,"y":1,"maximized":"yes"}})",
                           R"({"main":{"width":1,"height":1,"x":2147483648,"y":1}})",
                           R"({"main":{"width":1.5,"height":1,"x":1,"y":1}})",
                           R"({"main":{"height":1,"x":1,"y":1}})", R"({"main":null})"}) {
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
  // The windows are 800 wide. From x = -300 one reaches to 500 and still shows; from -900 it ends
  // at -100, left of everything. The second monitor ends at x = 3200, so 3300 is past it.
  const Case cases[] = {
      {100, 100, true},   {2000, 500, true},  {-300, 10, true},   // partly off the left edge
      {3300, 100, false}, {100, 1100, false}, {-900, 10, false},  // wholly off every monitor
      {100, -40, false},                                          // title bar above the top edge
  };
  for (const auto& c : cases) {
    const auto plan = plan_restore(WindowGeometry{800, 600, c.x, c.y}, monitors);
    EXPECT_EQ(plan.position.has_value(), c.position_kept) << c.x << "," << c.y;
    // The size is restored even when the position is dropped.
    ASSERT_TRUE(plan.size);
    EXPECT_EQ(*plan.size, std::make_pair(800, 600));
  }
  EXPECT_FALSE(plan_restore(WindowGeometry{800, 600, 10, 10}, {}).position);
  EXPECT_FALSE(plan_restore(WindowGeometry{0, 600, 10, 10}, monitors).size);
}

// A size larger than the monitor (a file edited by hand: 24000 x 24000) opens as large as the
// work area of the monitor the window shows on, or of the first one when it shows on none.
TEST(WindowState, RestoresNoSizeLargerThanTheMonitor) {
  const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
  struct Case {
    int32_t width, height, x, y;
    std::pair<int32_t, int32_t> size;
  };
  // Width and height are cut separately: 32767 x 600 at x = 2000 becomes 1280 x 600. A window
  // exactly as large as the area keeps its size.
  const Case cases[] = {
      {24000, 24000, 10, 10, {1920, 1040}},    {24000, 24000, 2000, 10, {1280, 1024}},
      {24000, 24000, 90000, 10, {1920, 1040}}, {32767, 600, 2000, 10, {1280, 600}},
      {800, 24000, 10, 10, {800, 1040}},       {1920, 1040, 0, 0, {1920, 1040}},
  };
  for (const auto& c : cases) {
    const auto plan = plan_restore(WindowGeometry{c.width, c.height, c.x, c.y}, monitors);
    ASSERT_TRUE(plan.size);
    EXPECT_EQ(*plan.size, c.size) << c.width << "x" << c.height << " at " << c.x;
  }
  // Without a monitor to measure, the size is kept as it was saved.
  EXPECT_EQ(*plan_restore(WindowGeometry{24000, 24000, 0, 0}, {}).size,
            std::make_pair(24000, 24000));
}

}  // namespace
}  // namespace doroze
