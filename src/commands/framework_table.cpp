/*
 * Builds the specs from the command list on the first call, then answers lookups by searching that
 * one table.
 */
#include "commands/framework_table.hpp"

#include <vector>

namespace doroze {

std::span<const CommandSpec> framework_table() {
  static const std::vector<CommandSpec> table = build_specs(AllFrameworkCommands{});
  return table;
}

const CommandSpec* find_framework_command(std::string_view full_name) {
  return find_spec(framework_table(), full_name);
}

}  // namespace doroze
