#pragma once
// A window's place on the screen as the window-state file keeps it, the monitors it may go on,
// and what of a saved geometry is applied on start.

#include <cstdint>
#include <optional>
#include <utility>

namespace doroze {

// One window's saved geometry.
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

// A monitor's work area.
struct MonitorArea {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The part of a saved geometry that may be applied on the monitors present now.
struct RestorePlan {
  std::optional<std::pair<int32_t, int32_t>> size;
  std::optional<std::pair<int32_t, int32_t>> position;
  bool maximized = false;
};

}  // namespace doroze
