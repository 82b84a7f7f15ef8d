#include "commands/groups.hpp"

namespace doroze {

void install_export_commands(CommandRoutes& /*routes*/) {}

}  // namespace doroze
