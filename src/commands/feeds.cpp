#include "commands/groups.hpp"

namespace doroze {

void install_feeds_commands(CommandRoutes& /*routes*/) {}

}  // namespace doroze
