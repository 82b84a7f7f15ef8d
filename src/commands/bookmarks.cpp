#include "commands/groups.hpp"

namespace doroze {

void install_bookmarks_commands(CommandRoutes& /*routes*/) {}

}  // namespace doroze
