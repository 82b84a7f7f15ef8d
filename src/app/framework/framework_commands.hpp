#pragma once
// The bodies of the framework commands the page calls (commands/framework_table.hpp), answered
// through the platform services and the calling window, so the window program and the test host
// share the rules (shell-open addresses, the save dialog's write scope) and differ only in the
// services. A call is decoded and answered as the program's own commands are (routes.hpp).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/framework/caller.hpp"
#include "commands/dispatcher.hpp"
#include "commands/framework_table.hpp"
#include "commands/routes.hpp"
#include "desktop/services.hpp"
#include "desktop/window.hpp"
#include "support/result.hpp"

namespace doroze {

// The files the user chose in the save dialog during this run: the only ones the text-file
// write may touch.
class WriteScope {
 public:
  void admit(const std::string& path);
  bool admits(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

// What the framework commands keep while the program runs.
struct FrameworkSession {
  WriteScope write_scope;
  // Events go to every window; a subscription is the page's own record, so the back end only
  // hands out its id.
  std::atomic<std::uint32_t> next_listener{1};
};

// What a framework body reaches besides its arguments.
struct FrameworkContext {
  PlatformServices& platform;
  FrameworkSession& session;
  const CallerContext& caller;
  std::shared_ptr<NativeWindow> window;  // null when the call comes from no window

  // The calling window, or the failure that there is none.
  Result<NativeWindow*> calling_window() const;
};

using FrameworkRoutes = Routes<AllFrameworkCommands, FrameworkContext>;

// The body of command C, which acts on the calling window: `act(window, call, context)`; a call
// from no window fails before it.
template <class C, class Act>
void add_window_command(FrameworkRoutes& routes, Act act) {
  using Out = std::invoke_result_t<const Act&, NativeWindow&, const C&, FrameworkContext&>;
  routes.add<C>([act = std::move(act)](const C& call, FrameworkContext& context) -> Out {
    auto window = context.calling_window();
    if (!window) return std::move(window).take_error();
    return act(**window, call, context);
  });
}

// Each group of framework commands installs its bodies.
void install_dialog_commands(FrameworkRoutes& routes);
void install_shell_process_updater_commands(FrameworkRoutes& routes);
void install_window_action_commands(FrameworkRoutes& routes);
void install_app_event_commands(FrameworkRoutes& routes);

// Every framework body, built once.
const FrameworkRoutes& framework_routes();

// The framework commands of one program: the bodies, its platform services and its session.
class FrameworkCommands {
 public:
  explicit FrameworkCommands(std::shared_ptr<PlatformServices> platform,
                             const FrameworkRoutes& routes = framework_routes());

  // The command of that full name, when it has a body.
  const CommandSpec* find(std::string_view full_name) const;

  // Decodes and runs one call of a command that find() gave; the reply is never left out.
  Reply execute(const CommandSpec& spec, const IncomingCall& call,
                const CallerContext& caller) const;

 private:
  std::shared_ptr<PlatformServices> platform_;
  const FrameworkRoutes& routes_;
  std::shared_ptr<FrameworkSession> session_ = std::make_shared<FrameworkSession>();
};

// Every framework command the programs answer.
std::shared_ptr<const FrameworkCommands> make_framework_commands(
    std::shared_ptr<PlatformServices> platform);

}  // namespace doroze
