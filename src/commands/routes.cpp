/*
 * Assembles the program's command bodies and words the replies for calls that threw, falling back
 * to shorter texts when memory runs out.
 */
#include "commands/routes.hpp"

#include <fmt/format.h>

#include "commands/groups.hpp"

namespace doroze {

Reply out_of_memory_reply(std::string_view name) noexcept {
  try {
    return fail(fmt::format("command {} failed: out of memory", name));
  } catch (...) {
    return fail("out of memory");  // short enough to need no allocation
  }
}

Reply thrown_reply(std::string_view name, const char* what) noexcept {
  try {
    // Null stands for a thrown value that is not a std::exception; fmt must not be given a null
    // string.
    if (what == nullptr) return fail(fmt::format("command {} failed", name));
    return fail(fmt::format("command {} failed: {}", name, what));
  } catch (...) {
    // Formatting itself threw, so the reason is dropped.
    return out_of_memory_reply(name);
  }
}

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
