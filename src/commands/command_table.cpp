/*
 * Turns the AllCommands type list into a runtime table and finds commands in it by name.
 */
#include "commands/command_table.hpp"

#include <vector>

#include "commands/articles.hpp"
#include "commands/bookmarks.hpp"
#include "commands/export.hpp"
#include "commands/feeds.hpp"
#include "commands/files.hpp"
#include "commands/metadata.hpp"
#include "commands/settings.hpp"
#include "commands/subscriptions.hpp"
#include "commands/tree.hpp"
#include "support/ascii.hpp"

namespace doroze {

std::span<const CommandSpec> command_table() {
  // Built on the first call and never changed, so spans and the pointers from find_command stay
  // valid while spawned calls hold them.
  static const std::vector<CommandSpec> table = build_specs(AllCommands{});
  return table;
}

const CommandSpec* find_command(std::string_view name) {
  static constexpr auto kLengths = name_lengths(AllCommands{});
  if (name.size() < kLengths.first || name.size() > kLengths.second) return nullptr;
  return find_spec(command_table(), name);
}

}  // namespace doroze
