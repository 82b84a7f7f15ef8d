/*
 * Settles whether WebKit composites: DOROZE_COMPOSITING is asked first, then automation, then the
 * device files, and a "never" is also put in the environment for WebKit to find.
 */
#include "platform/gtk/rendering.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace doroze::gtk {
namespace {

// A missing or unreadable /dev/dri sets ec and ends the loop at once, which counts as no GPU.
bool has_gpu_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // An entry such as card0 is passed over; renderD128 counts only if it can be both read and
    // written.
    if (name.starts_with("renderD") && access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

WebKitHardwareAccelerationPolicy choose_policy(bool automation) {
  const char* forced = std::getenv("DOROZE_COMPOSITING");
  if (forced != nullptr && std::string_view(forced) == "on") {
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  }
  if (forced != nullptr && std::string_view(forced) == "off") {
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  // Any other value, such as "1", lands here as if unset.
  return automation || has_gpu_render_node() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                             : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

}  // namespace

WebKitHardwareAccelerationPolicy prepare_page_rendering(bool automation) {
  const WebKitHardwareAccelerationPolicy policy = choose_policy(automation);
  // WebKit's own switch, for its processes too; a value the user set stays.
  if (policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  }
  return policy;
}

}  // namespace doroze::gtk
