#include "app/window/window_state.hpp"

#include <algorithm>
#include <limits>

#include "support/files.hpp"
#include "support/folders.hpp"
#include "support/json.hpp"

namespace doroze {
namespace {

// The part of a window that must lie on a monitor for it to be reachable: its top strip, where
// the title bar is.
constexpr int32_t kGrabStrip = 32;

bool read_i32(const Json& object, const char* key, int32_t& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  const auto v = it->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  out = static_cast<int32_t>(v);
  return true;
}

void read_bool(const Json& object, const char* key, bool& out) {
  const auto it = object.find(key);
  if (it != object.end() && it->is_boolean()) out = it->get<bool>();
}

std::optional<WindowStates> parse_states(const std::string& text) {
  auto parsed = parse_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  WindowStates states;
  for (const auto& [label, value] : parsed->items()) {
    if (!value.is_object()) return std::nullopt;
    WindowGeometry g;
    if (!read_i32(value, "width", g.width) || !read_i32(value, "height", g.height) ||
        !read_i32(value, "x", g.x) || !read_i32(value, "y", g.y)) {
      return std::nullopt;
    }
    read_bool(value, "maximized", g.maximized);
    read_bool(value, "visible", g.visible);
    read_bool(value, "decorated", g.decorated);
    read_bool(value, "fullscreen", g.fullscreen);
    states[label] = g;
  }
  return states;
}

}  // namespace

std::filesystem::path window_state_file() { return app_identifier_dir() / ".window-state.json"; }

WindowStates load_window_states(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
  auto text = read_regular_file(file);
  auto states = text ? parse_states(*text) : std::nullopt;
  if (!states) {
    keep_invalid_aside(file);
    return {};
  }
  return *states;
}

Result<void> save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  Json root = Json::object();
  for (const auto& [label, g] : states) {
    root[label] = Json{{"width", g.width},
                       {"height", g.height},
                       {"x", g.x},
                       {"y", g.y},
                       {"maximized", g.maximized},
                       {"visible", g.visible},
                       {"decorated", g.decorated},
                       {"fullscreen", g.fullscreen}};
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(ec.message());
  return atomic_replace(file, to_pretty(root));
}

RestorePlan plan_restore(const WindowGeometry& saved, const std::vector<MonitorArea>& monitors) {
  RestorePlan plan;
  plan.maximized = saved.maximized;
  if (saved.width > 0 && saved.height > 0) plan.size = {saved.width, saved.height};
  const int64_t left = saved.x, top = saved.y;
  const int64_t right = left + std::max<int64_t>(saved.width, 1);
  const int64_t bottom = top + std::min<int64_t>(std::max<int64_t>(saved.height, 1), kGrabStrip);
  const bool on_a_monitor = std::any_of(monitors.begin(), monitors.end(), [&](const auto& m) {
    const int64_t mr = int64_t{m.x} + m.width, mb = int64_t{m.y} + m.height;
    return m.width > 0 && m.height > 0 && left < mr && right > m.x && top < mb && bottom > m.y;
  });
  if (on_a_monitor) plan.position = {saved.x, saved.y};
  return plan;
}

}  // namespace doroze
