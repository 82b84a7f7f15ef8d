#include <memory>

#include "app/startup.hpp"
#include "config/config.hpp"
#include "config/config_file.hpp"

namespace doroze {

// The settings file is read once, here; afterwards only update_settings replaces the record.
void register_config_state(ManagedState& managed) {
  managed.config = std::make_shared<Guarded<DorozeConfig>>(load_config());
}

std::vector<std::filesystem::path> configured_directories(const ManagedState& managed) {
  if (!managed.config) return {};
  auto config = managed.config->lock();
  if (!config) return {};
  return directory_paths(**config);
}

}  // namespace doroze
