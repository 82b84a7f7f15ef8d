#include "commands/groups.hpp"

namespace doroze {

void install_tree_commands(CommandRoutes& /*routes*/) {}

}  // namespace doroze
