#include "commands/routes.hpp"

#include <stdexcept>

#include "commands/groups.hpp"

namespace doroze {

void CommandRoutes::add(std::string_view name, CommandBody body) {
  if (find_command(name) == nullptr) {
    throw std::logic_error("no such command in the table: " + std::string(name));
  }
  bodies_.insert_or_assign(std::string(name), std::move(body));
}

void CommandRoutes::add_reader(std::string_view type, RecordReader reader) {
  readers_.insert_or_assign(std::string(type), std::move(reader));
}

const CommandBody* CommandRoutes::body(std::string_view name) const {
  const auto it = bodies_.find(name);
  return it == bodies_.end() ? nullptr : &it->second;
}

const RecordReader* CommandRoutes::reader(std::string_view type) const {
  const auto it = readers_.find(type);
  return it == readers_.end() ? nullptr : &it->second;
}

CommandRoutes make_command_routes() {
  CommandRoutes routes;
  install_files_commands(routes);
  install_tree_commands(routes);
  install_settings_commands(routes);
  install_metadata_commands(routes);
  install_export_commands(routes);
  install_feeds_commands(routes);
  install_bookmarks_commands(routes);
  return routes;
}

}  // namespace doroze
