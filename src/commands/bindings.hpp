#pragma once
// The front end's generated TypeScript: the types of the interface and the command wrappers.

#include <string>

namespace doroze {

std::string generate_types_ts();
std::string generate_commands_ts();

}  // namespace doroze
