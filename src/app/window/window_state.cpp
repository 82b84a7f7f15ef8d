#include "app/window/window_state.hpp"

#include <algorithm>

#include "support/files.hpp"
#include "support/folders.hpp"

namespace doroze {
namespace {

// The part of a window that must lie on a monitor for it to be reachable: its top strip, where
// the title bar is.
constexpr int32_t kGrabStrip = 32;

}  // namespace

std::filesystem::path window_state_file() { return app_identifier_dir() / ".window-state.json"; }

WindowStates load_window_states(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
  if (auto text = read_regular_file(file)) {
    if (auto states = read_json_text<WindowStates>(*text)) return std::move(*states);
  }
  keep_invalid_aside(file);
  return {};
}

Result<void> save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(ec.message());
  return atomic_replace(file, to_pretty(states));
}

std::pair<int32_t, int32_t> fit_to_area(std::pair<int32_t, int32_t> size, const MonitorArea& area) {
  if (area.width > 0) size.first = std::min(size.first, area.width);
  if (area.height > 0) size.second = std::min(size.second, area.height);
  return size;
}

RestorePlan plan_restore(const WindowGeometry& saved, const std::vector<MonitorArea>& monitors) {
  RestorePlan plan;
  plan.maximized = saved.maximized;
  const int64_t left = saved.x, top = saved.y;
  const int64_t right = left + std::max<int64_t>(saved.width, 1);
  const int64_t bottom = top + std::min<int64_t>(std::max<int64_t>(saved.height, 1), kGrabStrip);
  const auto shown_on = std::find_if(monitors.begin(), monitors.end(), [&](const auto& m) {
    const int64_t mr = int64_t{m.x} + m.width, mb = int64_t{m.y} + m.height;
    return m.width > 0 && m.height > 0 && left < mr && right > m.x && top < mb && bottom > m.y;
  });
  if (shown_on != monitors.end()) plan.position = {saved.x, saved.y};
  // A window larger than the monitor it opens on cannot be seen whole, and one far larger (a
  // file edited by hand) is more than the page's process can draw: it would end at every start.
  if (saved.width > 0 && saved.height > 0) {
    plan.size = {saved.width, saved.height};
    const auto area = shown_on != monitors.end() ? shown_on : monitors.begin();
    if (area != monitors.end()) plan.size = fit_to_area(*plan.size, *area);
  }
  return plan;
}

}  // namespace doroze
