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

}  // namespace

void run_application(int argc, char** argv, LaunchOptions options) {
  std::vector<std::string> arguments(argv, argv + argc);
  g_set_prgname(kAppIdentifier);

  // The page's events and the desktop services exist before the window they reach.
  auto events = std::make_shared<PageEvents>();
  const AppContext context = generate_app_context();
  auto services = std::make_shared<DesktopServices>(context, arguments);
  auto app = build_application(StartupOptions{.events = events, .platform = services});

  if (!gtk_init_check(&argc, &argv)) {
    start_failed("error while running the application: cannot open the display");
  }
  g_set_application_name(std::string(context.identity.product_name).c_str());

  const auto web_context = create_app_web_context();
  auto window =
      std::make_shared<MainWindow>(context, services, web_context.get(), options.automation);
  if (window->gtk_window() == nullptr) {
    start_failed("error while running the application: the main window could not be created");
  }
  if (options.automation) {
    allow_automation(web_context.get(), window->web_view(), window->gtk_window(),
                     {context.identity.package_name, context.identity.version});
  }
  services->set_parent(window->gtk_window());
  g_signal_connect(window->gtk_window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The hook runs before the page can send its first command.
  run_setup_hook(*app);

  auto router =
      std::make_shared<const CallRouter>(CommandGrantTable::main_window(), *app->dispatcher,
                                         make_framework_commands(services), app->state->runtime);
  window->open(router, events);
  gtk_main();

  // The process ends with its event loop: no shutdown work of the program's own, and tasks
  // still in flight simply stop.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace doroze::gtk
