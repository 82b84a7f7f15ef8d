#include "app/startup.hpp"

#include <cstdio>
#include <string>

#include "app/runtime/runtime.hpp"
#include "app/watch/file_watcher.hpp"
#include "config/config.hpp"
#include "config/config_file.hpp"
#include "formats/registry.hpp"
#include "metadata/store.hpp"

namespace doroze {

void register_formats_state(ManagedState& managed) {
  managed.registry = std::make_shared<const FormatRegistry>(new_format_registry());
}

// The settings file is read once, here; afterwards only update_settings replaces the record.
void register_config_state(ManagedState& managed) {
  managed.config = std::make_shared<Guarded<DorozeConfig>>(load_config());
}

void register_metadata_state(ManagedState& managed) {
  managed.meta_store = std::make_shared<Guarded<DorozeMetaStore>>(load_metadata_store());
}

std::vector<std::filesystem::path> configured_directories(const ManagedState& managed) {
  if (!managed.config) return {};
  auto config = managed.config->lock();
  if (!config) return {};
  return directory_paths(**config);
}

std::unique_ptr<Application> build_application(StartupOptions options) {
  auto app = std::make_unique<Application>();
  app->routes = std::make_shared<const CommandRoutes>(make_command_routes());

  app->state = std::make_shared<AppState>();
  app->state->runtime = std::make_shared<Runtime>();
  app->state->events = std::move(options.events);
  app->state->platform = std::move(options.platform);

  // Managed state in start-up order: the format registry, the settings (whose folder list
  // becomes the watch list), the metadata store.
  register_formats_state(app->state->managed);
  register_config_state(app->state->managed);
  app->watch_list = configured_directories(app->state->managed);
  register_metadata_state(app->state->managed);

  app->dispatcher = std::make_unique<Dispatcher>(app->routes, app->state);
  return app;
}

void run_setup_hook(Application& app) {
  // The feed manager and scheduler start here.

  if (!app.watch_list.empty()) {
    auto watcher = start_file_watcher(app.state->events, app.watch_list);
    if (watcher) {
      app.services.push_back(*watcher);
    } else {
      const std::string line = "Failed to start file watcher: " + watcher.error() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  }
}

}  // namespace doroze
