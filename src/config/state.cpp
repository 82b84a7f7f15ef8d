#include "main/startup.hpp"

namespace doroze {

void register_config_state(ManagedState& /*managed*/) {}

std::vector<std::filesystem::path> configured_directories(const ManagedState& /*managed*/) {
  return {};
}

}  // namespace doroze
