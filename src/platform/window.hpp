#pragma once
// The calling window, as the commands that act on it see it.

#include <cstdint>

#include "support/result.hpp"

namespace doroze {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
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
};

}  // namespace doroze
