#include "commands/groups.hpp"

namespace doroze {

void install_files_commands(CommandRoutes& /*routes*/) {}

}  // namespace doroze
