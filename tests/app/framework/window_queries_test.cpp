#include "app/framework/window_queries.hpp"

#include <gtest/gtest.h>

#include "app/window/window_state.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

// A window with fixed facts that keeps what it was asked to restore.
class StillWindow : public NativeWindow {
 public:
  Result<void> set_theme(bool) override { return {}; }
  Result<void> set_vibrancy(bool) override { return {}; }
  Result<WindowSnapshot> snapshot() override {
    WindowSnapshot s;
    s.inner = {1000, 1200};
    s.outer = {1000, 1240};
    s.outer_x = 40;
    s.outer_y = 20;
    s.title = "Doroze";
    s.maximized = true;
    s.monitors = {MonitorInfo{"A", 0, 0, 1920, 1080, 0, 0, 1920, 1040, 1.0},
                  MonitorInfo{"B", 1920, 0, 1280, 1024, 1920, 0, 1280, 1024, 1.0}};
    s.current_monitor = 1;
    return s;
  }
  Result<WindowGeometry> geometry() override { return saved; }
  Result<void> apply_restore(const RestorePlan& plan) override {
    restored = plan;
    return {};
  }
  WindowGeometry saved{812, 640, 2000, 30, false};
  std::optional<RestorePlan> restored;
};

// The window queries alone, answered as the programs answer a framework call.
class WindowQueryCommands {
 public:
  WindowQueryCommands() { install_window_query_commands(routes_); }
  const FrameworkCommands& operator*() const { return commands_; }

 private:
  FrameworkRoutes routes_;
  FrameworkCommands commands_{std::make_shared<PlatformServices>(), routes_};
};

Result<Json> call(const FrameworkCommands& commands, std::string_view name,
                  std::shared_ptr<NativeWindow> window, const Json& args = Json::object()) {
  const CommandSpec* spec = commands.find(name);
  if (spec == nullptr) return fail("missing");
  const CallerContext caller;
  Reply reply = commands.execute(*spec, IncomingCall{std::string(name), args, window}, caller);
  if (!reply) return std::move(reply).take_error();
  return parse_strict(reply->text);
}

TEST(WindowQueries, AnswerFromTheCallingWindow) {
  WindowQueryCommands queries;
  const FrameworkCommands& commands = *queries;
  auto window = std::make_shared<StillWindow>();
  const std::pair<std::string_view, Json> cases[] = {
      {"plugin:window|outer_size", Json{{"width", 1000}, {"height", 1240}}},
      {"plugin:window|outer_position", Json{{"x", 40}, {"y", 20}}},
      {"plugin:window|title", "Doroze"},
      {"plugin:window|theme", "light"},
      {"plugin:window|is_maximized", true},
      {"plugin:window|is_fullscreen", false},
      {"plugin:window|is_resizable", true},
      {"plugin:window|get_all_windows", Json::array({"main"})},
  };
  for (const auto& [name, expected] : cases) {
    auto answer = call(commands, name, window);
    ASSERT_TRUE(answer) << name << ": " << answer.error();
    EXPECT_EQ(*answer, expected) << name;
  }
  auto current = call(commands, "plugin:window|current_monitor", window);
  ASSERT_TRUE(current);
  EXPECT_EQ((*current)["name"], "B");
  EXPECT_EQ((*call(commands, "plugin:window|primary_monitor", window))["name"], "A");
  EXPECT_EQ(call(commands, "plugin:window|available_monitors", window)->size(), 2u);
  EXPECT_EQ((*call(commands, "plugin:window|monitor_from_point", window,
                   Json{{"x", 2000}, {"y", 10}}))["name"],
            "B");
  EXPECT_FALSE(call(commands, "plugin:window|is_maximized", nullptr));
}

TEST(WindowQueries, SaveAndRestoreTheWindowState) {
  testing::ScopedHome home;
  WindowQueryCommands queries;
  const FrameworkCommands& commands = *queries;
  auto window = std::make_shared<StillWindow>();
  EXPECT_EQ(*call(commands, "plugin:window-state|filename", window), ".window-state.json");
  ASSERT_TRUE(call(commands, "plugin:window-state|restore_state", window));
  EXPECT_FALSE(window->restored);  // nothing saved yet

  ASSERT_TRUE(call(commands, "plugin:window-state|save_window_state", window));
  EXPECT_EQ(load_window_states(window_state_file()).at("main"), window->saved);
  ASSERT_TRUE(call(commands, "plugin:window-state|restore_state", window));
  ASSERT_TRUE(window->restored);
  EXPECT_EQ(window->restored->size, std::make_pair(812, 640));
  EXPECT_EQ(window->restored->position, std::make_pair(2000, 30));  // on monitor B

  window->saved.x = 5000;  // no monitor there any more
  ASSERT_TRUE(call(commands, "plugin:window-state|save_window_state", window));
  ASSERT_TRUE(call(commands, "plugin:window-state|restore_state", window));
  EXPECT_FALSE(window->restored->position);
}

}  // namespace
}  // namespace doroze
