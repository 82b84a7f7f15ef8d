#pragma once
// The calling window, as the commands that act on it see it.

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/window_geometry.hpp"
#include "support/codec.hpp"
#include "support/result.hpp"

namespace doroze {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

constexpr auto describe(Of<PhysicalSize>) {
  return record<PhysicalSize>("PhysicalSize", "window", "", field("width", &PhysicalSize::width),
                              field("height", &PhysicalSize::height));
}

struct MonitorInfo {
  std::string name;
  int32_t x = 0, y = 0;  // physical pixels
  std::uint32_t width = 0, height = 0;
  int32_t work_x = 0, work_y = 0;
  std::uint32_t work_width = 0, work_height = 0;
  double scale_factor = 1.0;
};

// What the window queries read, taken in one go on the window's own thread.
struct WindowSnapshot {
  PhysicalSize inner;
  PhysicalSize outer;
  int32_t inner_x = 0, inner_y = 0;
  int32_t outer_x = 0, outer_y = 0;
  std::string title;
  bool dark = false;
  bool maximized = false, minimized = false, fullscreen = false, focused = false;
  bool visible = true, decorated = true, resizable = true;
  std::vector<MonitorInfo> monitors;  // the primary first
  int current_monitor = -1;           // index into monitors
  int32_t cursor_x = 0, cursor_y = 0;
  double scale_factor = 1.0;
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // The window frame's light or dark variant; the page's own colour scheme is not touched.
  virtual Result<void> set_theme(bool dark) = 0;
  // Translucent window background where the platform has one; nothing here.
  virtual Result<void> set_vibrancy(bool enabled) = 0;

  // What the page's framework commands ask of the window. The defaults say the window cannot.
  virtual Result<PhysicalSize> inner_size() { return fail("window size is not available"); }
  virtual Result<double> scale_factor() { return fail("scale factor is not available"); }
  // The inner size in logical pixels.
  virtual Result<void> set_size(double /*width*/, double /*height*/) {
    return fail("resizing is not available");
  }
  virtual Result<void> center() { return fail("centring is not available"); }
  virtual Result<void> start_dragging() { return fail("dragging is not available"); }
  virtual Result<void> toggle_maximize() { return fail("maximizing is not available"); }
  virtual Result<WindowSnapshot> snapshot() { return fail("window queries are not available"); }
  // The geometry the window-state file keeps, and applying what may be restored of one.
  virtual Result<WindowGeometry> geometry() { return fail("window state is not available"); }
  virtual Result<void> apply_restore(const RestorePlan& /*plan*/) {
    return fail("window state is not available");
  }
};

}  // namespace doroze
