/*
 * Builds the application context from its defaults plus the window icon's pixels.
 */
#include "app/identity/app_identity.hpp"

namespace doroze {

AppContext generate_app_context() {
  AppContext context;
  context.window_icon = window_icon_rgba();
  return context;
}

}  // namespace doroze
