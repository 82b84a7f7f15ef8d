#pragma once
// The framework's window queries ("plugin:window|is_maximized", "outer_position", monitors...)
// and the window-state commands, answered from the calling window.

#include "app/framework/framework_commands.hpp"

namespace doroze {

void install_window_query_commands(FrameworkRoutes& routes);

}  // namespace doroze
