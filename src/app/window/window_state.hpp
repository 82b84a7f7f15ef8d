#pragma once
// The saved geometry of the windows, kept in ".window-state.json" across runs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace doroze {

struct WindowGeometry {
  int32_t width = 0;  // inner size, in the window system's units
  int32_t height = 0;
  int32_t x = 0;  // outer position
  int32_t y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowGeometry&) const = default;
};

struct MonitorArea {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Window label -> geometry.
using WindowStates = std::map<std::string, WindowGeometry>;

// "<app identifier folder>/.window-state.json".
std::filesystem::path window_state_file();

// A missing file gives no states; a damaged one is kept aside and gives none.
WindowStates load_window_states(const std::filesystem::path& file);

// Written atomically, pretty-printed.
Result<void> save_window_states(const std::filesystem::path& file, const WindowStates& states);

// What of a saved geometry may be applied on the monitors present now: the size when it is
// positive, the position only when the window would show on one of them.
struct RestorePlan {
  std::optional<std::pair<int32_t, int32_t>> size;
  std::optional<std::pair<int32_t, int32_t>> position;
  bool maximized = false;
};
RestorePlan plan_restore(const WindowGeometry& saved, const std::vector<MonitorArea>& monitors);

}  // namespace doroze
