#include "commands/groups.hpp"

namespace doroze {

void install_metadata_commands(CommandRoutes& /*routes*/) {}

}  // namespace doroze
