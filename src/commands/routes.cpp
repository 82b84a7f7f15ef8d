#include "commands/routes.hpp"

#include "commands/groups.hpp"

namespace doroze {

CommandRoutes make_command_routes() {
  CommandRoutes routes;
  install_files_commands(routes);
  install_tree_commands(routes);
  install_settings_commands(routes);
  install_metadata_commands(routes);
  install_export_commands(routes);
  install_feeds_commands(routes);
  install_articles_commands(routes);
  install_subscriptions_commands(routes);
  install_bookmarks_commands(routes);
  return routes;
}

}  // namespace doroze
