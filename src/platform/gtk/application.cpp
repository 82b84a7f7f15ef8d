#include "platform/gtk/application.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/framework/framework_commands.hpp"
#include "app/identity/app_identity.hpp"
#include "app/ipc/call_router.hpp"
#include "app/ipc/permissions.hpp"
#include "app/startup.hpp"
#include "platform/gtk/automation.hpp"
#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/page_events.hpp"
#include "platform/gtk/rendering.hpp"
#include "platform/gtk/signal_connect.hpp"
#include "platform/gtk/startup_trace.hpp"
#include "platform/gtk/web_context.hpp"
#include "support/identity.hpp"

namespace doroze::gtk {
namespace {

constexpr int kStartFailure = 101;

[[noreturn]] void start_failed(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(kStartFailure);
}

// The program's event loop ends with its window.
void quit_main_loop(GtkWidget*, gpointer) { gtk_main_quit(); }

}  // namespace

void run_application(int argc, char** argv, LaunchOptions options) {
  // First of all: an install later renames a new program over this file.
  ProgramLaunch launch = read_program_launch(argc, argv);
  trace_startup("main");
  // Before any thread of ours exists: it may set WebKit's environment.
  const auto rendering = prepare_page_rendering(options.automation);
  g_set_prgname(kAppIdentifier);

  // The page's events and the desktop services exist before the window they reach.
  auto events = std::make_shared<PageEvents>();
  const AppContext context = generate_app_context();
  auto services = std::make_shared<DesktopServices>(context, std::move(launch));

  if (!gtk_init_check(&argc, &argv)) {
    start_failed("error while running the application: cannot open the display");
  }
  g_set_application_name(std::string(context.identity.product_name).c_str());
  trace_startup("gtk initialised");

  const auto web_context = create_app_web_context();
  trace_startup("web context created");
  auto window = std::make_shared<MainWindow>(context, services, web_context.get(), rendering,
                                             options.automation);
  if (window->gtk_window() == nullptr) {
    start_failed("error while running the application: the main window could not be created");
  }
  if (options.automation) {
    allow_automation(web_context.get(), window->web_view(), window->gtk_window(),
                     {context.identity.package_name, context.identity.version});
  }
  trace_startup("window created");
  services->set_parent(window->gtk_window());
  connect_for_life(window->gtk_window(), "destroy", quit_main_loop);

  // The page starts loading first: its web process comes up while the back end builds its
  // state here. Nothing of the page is answered before the event loop runs, so the state and
  // the setup hook are still in place before its first command.
  window->open(events);
  trace_startup("page load started");

  auto app = build_application(StartupOptions{.events = events, .platform = services});
  trace_startup("application built");
  run_setup_hook(*app);
  trace_startup("setup hook done");
  window->serve(
      std::make_shared<const CallRouter>(CommandGrantTable::main_window(), *app->dispatcher,
                                         make_framework_commands(services), app->state->runtime));
  gtk_main();

  // The process ends with its event loop: the feed scheduler is asked to stop (and given a
  // moment to), other tasks still in flight simply stop.
  stop_background_services(*app);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace doroze::gtk
