#include "commands/groups.hpp"

namespace doroze {

void install_settings_commands(CommandRoutes& /*routes*/) {}

}  // namespace doroze
