/*
 * Assembles the application in two stages and stops its background work at quit. build_application
 * fills the managed state and puts the dispatcher over it; run_setup_hook then adds the feed
 * manager, the scheduler task and, where folders are configured, the file watcher. The stages
 * share the Application object: the first leaves the watch list and the feed HTTP options there
 * for the second.
 */
#include "app/startup.hpp"

#include <cstdio>
#include <string>

#include "app/feeds/app_event_sink.hpp"
#include "app/runtime/runtime.hpp"
#include "app/watch/file_watcher.hpp"
#include "config/config.hpp"
#include "config/config_file.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/scheduler.hpp"
#include "formats/registry.hpp"
#include "metadata/store.hpp"
#include "support/folders.hpp"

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
  // Settings not registered yet, or a lock that fails, give an empty list, and with that
  // run_setup_hook starts no watcher.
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
  app->feed_http = std::move(options.feed_http);

  // Managed state in start-up order: the format registry, the settings (whose folder list
  // becomes the watch list), the metadata store.
  register_formats_state(app->state->managed);
  register_config_state(app->state->managed);
  // Has to follow register_config_state: before it the config pointer is null and the list would
  // silently come out empty.
  app->watch_list = configured_directories(app->state->managed);
  register_metadata_state(app->state->managed);

  app->dispatcher = std::make_unique<Dispatcher>(app->routes, app->state);
  return app;
}

std::filesystem::path feeds_dir() { return data_dir() / "feeds"; }

void register_feeds_state(Application& app) {
  // A second call keeps the manager already registered, so the setup hook can follow an earlier
  // direct call.
  if (app.state->managed.manager) return;
  app.state->managed.manager =
      feed_manager_new(feeds_dir(), std::make_unique<const HttpClient>(app.feed_http),
                       std::make_unique<AppEventSink>(app.state->events));
}

namespace {

// The scheduler runs as a task of its own until the window quits and cancels it through the
// token the application holds.
void start_feed_scheduler(Application& app) {
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto done = std::make_shared<std::promise<void>>();
  app.feed_scheduler_done = done->get_future().share();
  app.state->runtime->spawn(
      [manager = app.state->managed.manager, token = app.feed_scheduler_stop, done] {
        try {
          run_feed_scheduler(manager, token);
        } catch (...) {
        }
        // Outside the try, so a scheduler that threw also counts as ended.
        done->set_value();
      });
}

}  // namespace

void stop_background_services(Application& app, std::chrono::milliseconds grace) {
  app.feed_scheduler_stop.cancel();
  // Without the setup hook the future has no state, and waiting on it would be undefined. The
  // wait's result is dropped: after the grace, quitting goes on either way.
  if (app.feed_scheduler_done.valid()) app.feed_scheduler_done.wait_for(grace);
}

void run_setup_hook(Application& app) {
  // Comes first, since the scheduler task copies the manager pointer when it is created.
  register_feeds_state(app);
  start_feed_scheduler(app);

  if (!app.watch_list.empty()) {
    auto watcher = start_file_watcher(app.state->events, app.watch_list);
    if (watcher) {
      app.services.push_back(*watcher);
    } else {
      // A watcher that fails to start is only reported; the application runs on without it.
      const std::string line = "Failed to start file watcher: " + watcher.error() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  }
}

}  // namespace doroze
