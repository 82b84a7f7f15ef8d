#pragma once
// Building the application, shared by the window program and the test host: the command
// routes, the settings, the managed state in order, the dispatcher; then the setup hook.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include "app/ipc/events.hpp"
#include "commands/dispatcher.hpp"
#include "commands/routes.hpp"
#include "commands/state.hpp"
#include "desktop/services.hpp"
#include "feeds/fetch/http_client.hpp"
#include "support/cancellation.hpp"

namespace doroze {

struct StartupOptions {
  std::shared_ptr<EventSink> events = std::make_shared<NullEventSink>();
  std::shared_ptr<PlatformServices> platform = std::make_shared<PlatformServices>();
  // The feed code's HTTP client; the test host maps public names to loopback servers here.
  HttpClientOptions feed_http = HttpClientOptions();
};

struct Application {
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  // The scheduler's task has to end before the runtime that runs it joins its threads, also
  // where nobody called stop_background_services.
  ~Application() { feed_scheduler_stop.cancel(); }

  std::shared_ptr<AppState> state;
  std::shared_ptr<const CommandRoutes> routes;
  std::unique_ptr<Dispatcher> dispatcher;
  // The configured folders at start; fixed for the life of the process.
  std::vector<std::filesystem::path> watch_list;
  // Background services the setup hook started (watcher, feed scheduler), kept alive here.
  std::vector<std::shared_ptr<void>> services;
  HttpClientOptions feed_http = HttpClientOptions();
  // The feed scheduler's stop request, and its end (valid once the setup hook started it).
  CancellationToken feed_scheduler_stop;
  std::shared_future<void> feed_scheduler_done;
};

std::unique_ptr<Application> build_application(StartupOptions options = {});

// Runs once, after the window exists and before the page's first command is handled: the feed
// manager (register_feeds_state), the feed scheduler, the file watcher.
void run_setup_hook(Application& app);

// At quit: asks the feed scheduler to stop and waits for it at most `grace` (a refresh it is in
// the middle of ends at its next subscription; every store file is replaced atomically, so one
// cut short loses nothing).
void stop_background_services(Application& app,
                              std::chrono::milliseconds grace = std::chrono::seconds(2));

// The setup hook's feed steps: the feeds folder, one HTTP client, the event sink over the
// application's events, and the manager (its store loaded), registered as managed state.
// Tools that run single commands call it without the rest of the hook.
void register_feeds_state(Application& app);

// The feeds folder: the "feeds" folder of the per-user data folder.
std::filesystem::path feeds_dir();

// The managed state of each subsystem, registered here in start-up (never by the subsystem
// itself), in the order build_application calls them.
void register_formats_state(ManagedState& managed);
void register_config_state(ManagedState& managed);
void register_metadata_state(ManagedState& managed);
// The settings' folder list, in order (the file watcher's list).
std::vector<std::filesystem::path> configured_directories(const ManagedState& managed);

}  // namespace doroze
