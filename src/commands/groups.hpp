/*
 * Declares one installer per command group; make_command_routes runs them all on the same
 * CommandRoutes, so a new group needs a declaration here and a call there.
 */
#pragma once
// Each group of commands installs its bodies.

#include "commands/routes.hpp"

namespace doroze {

void install_files_commands(CommandRoutes& routes);
void install_tree_commands(CommandRoutes& routes);
void install_settings_commands(CommandRoutes& routes);
void install_metadata_commands(CommandRoutes& routes);
void install_export_commands(CommandRoutes& routes);
void install_feeds_commands(CommandRoutes& routes);
void install_articles_commands(CommandRoutes& routes);
void install_subscriptions_commands(CommandRoutes& routes);
void install_bookmarks_commands(CommandRoutes& routes);

}  // namespace doroze
