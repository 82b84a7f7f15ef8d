#pragma once
// The calling window, as the commands that act on it see it.

#include "support/result.hpp"

namespace doroze {

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // The window frame's light or dark variant; the page's own colour scheme is not touched.
  virtual Result<void> set_theme(bool dark) = 0;
  // Translucent window background where the platform has one; nothing here.
  virtual Result<void> set_vibrancy(bool enabled) = 0;
};

}  // namespace doroze
