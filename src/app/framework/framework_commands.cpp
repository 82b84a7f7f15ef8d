/*
 * Binds the framework's commands to their bodies and runs them. The install functions fill one
 * route table, built once; find looks a command up by name, and execute runs its body with a
 * context made of the platform services, the shared session, the caller and the calling window.
 * The session carries state from one call to the next: a path chosen in the save dialog is
 * admitted to the write scope, and the file-writing command refuses paths that are not in it.
 */
#include "app/framework/framework_commands.hpp"

#include <fmt/format.h>

#include "app/framework/shell_open.hpp"
#include "app/framework/window_queries.hpp"
#include "support/codec.hpp"
#include "support/files.hpp"
#include "support/identity.hpp"

namespace doroze {

using namespace framework;

// The pointer is borrowed: the context's window member keeps ownership, so it must not be kept
// beyond the context.
Result<NativeWindow*> FrameworkContext::calling_window() const {
  if (!window) return fail("no window");
  return window.get();
}

void install_dialog_commands(FrameworkRoutes& routes) {
  routes.add<DialogOpen>(
      [](const DialogOpen& call, FrameworkContext& context) -> Result<DialogOpen::Answer> {
        const OpenDialogOptions open = call.options.value_or(OpenDialogOptions{});
        auto chosen = context.platform.open_dialog(open);
        if (!chosen) return std::move(chosen).take_error();
        using Chosen = DialogOpen::Answer::value_type;
        // A cancelled dialog and an empty selection both answer with no value, which also makes
        // the front() below valid.
        if (!chosen->has_value() || (*chosen)->empty()) return DialogOpen::Answer();
        // The form of the answer follows the option, not the number of files: without multiple it
        // is a single path, with it a list, even when one file was chosen.
        if (!open.multiple) return DialogOpen::Answer(Chosen{std::move((*chosen)->front())});
        return DialogOpen::Answer(Chosen{std::move(**chosen)});
      });
  routes.add<DialogSave>(
      [](const DialogSave& call, FrameworkContext& context) -> Result<std::optional<std::string>> {
        auto chosen = context.platform.save_dialog(call.options.value_or(SaveDialogOptions{}));
        if (!chosen) return std::move(chosen).take_error();
        // This is what lets the page write the file later; a cancelled dialog admits nothing.
        if (chosen->has_value()) context.session.write_scope.admit(**chosen);
        return std::move(*chosen);
      });
  routes.add<DialogMessage>(
      [](const DialogMessage& call, FrameworkContext& context) -> Result<void> {
        auto closed = context.platform.message_dialog("message", call);
        // Only a failure is passed on: unlike ask and confirm below, a plain message has no choice
        // to report.
        if (!closed) return std::move(closed).take_error();
        return {};
      });
  routes.add<DialogAsk>([](const DialogAsk& call, FrameworkContext& context) {
    return context.platform.message_dialog("ask", call);
  });
  routes.add<DialogConfirm>([](const DialogConfirm& call, FrameworkContext& context) {
    return context.platform.message_dialog("confirm", call);
  });
  routes.add<FsWriteTextFile>(
      [](const FsWriteTextFile& call, FrameworkContext& context) -> Result<void> {
        // The path must be the text the save dialog returned, as no normalising is done here:
        // after "/tmp/a.txt" was chosen, "/tmp/./a.txt" is refused. The check does not use the
        // entry up, so the file can be written again.
        if (!context.session.write_scope.admits(call.path)) {
          return fail(fmt::format("forbidden path: {}, not chosen in the save dialog", call.path));
        }
        return replace_chosen_file(call.path, call.contents);
      });
}

void install_shell_process_updater_commands(FrameworkRoutes& routes) {
  routes.add<ShellOpen>([](const ShellOpen& call, FrameworkContext& context) -> Result<void> {
    if (call.with) return fail("opening with a named program is not allowed");
    // What gets opened is the address this check returns, not the text of the call; without an
    // address the platform is never asked.
    const auto address = shell_open_address(call.path);
    if (!address) return fail(fmt::format("not allowed to open {}", call.path));
    return context.platform.open_url(*address);
  });
  routes.add<ProcessRestart>(
      [](const ProcessRestart&, FrameworkContext& context) { return context.platform.restart(); });
  routes.add<UpdaterCheck>([](const UpdaterCheck&, FrameworkContext& context) {
    return context.platform.check_update();
  });
  routes.add<UpdaterDownloadAndInstall>(
      [](const UpdaterDownloadAndInstall& call, FrameworkContext& context) {
        return context.platform.download_and_install(call.rid);
      });
}

void install_window_action_commands(FrameworkRoutes& routes) {
  add_window_command<WindowInnerSize>(
      routes, [](NativeWindow& window, auto&&...) { return window.inner_size(); });
  add_window_command<WindowScaleFactor>(
      routes, [](NativeWindow& window, auto&&...) { return window.scale_factor(); });
  add_window_command<WindowSetSize>(
      routes, [](NativeWindow& window, const WindowSetSize& call, auto&&...) -> Result<void> {
        // Zero is refused along with negative sizes, before the window is touched.
        if (call.width <= 0 || call.height <= 0) return fail("a window size must be positive");
        return window.set_size(call.width, call.height);
      });
  add_window_command<WindowCenter>(routes,
                                   [](NativeWindow& window, auto&&...) { return window.center(); });
  add_window_command<WindowStartDragging>(
      routes, [](NativeWindow& window, auto&&...) { return window.start_dragging(); });
  add_window_command<WindowToggleMaximize>(
      routes, [](NativeWindow& window, auto&&...) { return window.toggle_maximize(); });
}

void install_app_event_commands(FrameworkRoutes& routes) {
  routes.add<AppVersion>([](const AppVersion&, FrameworkContext&) -> Result<std::string> {
    return std::string(kAppVersion);
  });
  routes.add<AppName>([](const AppName&, FrameworkContext&) -> Result<std::string> {
    return std::string(kProductName);
  });
  routes.add<AppIdentifier>([](const AppIdentifier&, FrameworkContext&) -> Result<std::string> {
    return std::string(kAppIdentifier);
  });
  routes.add<EventListen>(
      [](const EventListen& call, FrameworkContext& context) -> Result<std::uint32_t> {
        if (call.event.empty()) return fail("an event name must not be empty");
        // fetch_add gives the value before the increment in one atomic step, so listeners
        // registered at the same time get different numbers. The event name is checked but not
        // stored.
        return context.session.next_listener.fetch_add(1);
      });
  // Succeeds without doing anything, since listening above records nothing but the advanced
  // counter.
  routes.add<EventUnlisten>(
      [](const EventUnlisten&, FrameworkContext&) -> Result<void> { return {}; });
}

const FrameworkRoutes& framework_routes() {
  // A function-local static is initialised once, even when several threads arrive together, and
  // the table is constant afterwards, so reading it needs no lock.
  static const FrameworkRoutes routes = [] {
    FrameworkRoutes built;
    install_dialog_commands(built);
    install_shell_process_updater_commands(built);
    install_window_action_commands(built);
    install_window_query_commands(built);
    install_app_event_commands(built);
    return built;
  }();
  return routes;
}

FrameworkCommands::FrameworkCommands(std::shared_ptr<PlatformServices> platform,
                                     const FrameworkRoutes& routes)
    : platform_(std::move(platform)), routes_(routes) {}

// A command that is specified but has no body in this route table counts as not found.
const CommandSpec* FrameworkCommands::find(std::string_view full_name) const {
  const CommandSpec* spec = find_framework_command(full_name);
  return spec != nullptr && routes_.body(*spec) != nullptr ? spec : nullptr;
}

Reply FrameworkCommands::execute(const CommandSpec& spec, const IncomingCall& call,
                                 const CallerContext& caller) const {
  const RouteBody<FrameworkContext>* body = routes_.body(spec);
  // Checked again because a spec can reach this method without having come through find.
  if (body == nullptr) return fail(command_not_found_text(spec.name));
  // The context refers to this object's platform and session instead of copying them, so a path
  // admitted by one call is seen by the next.
  return answer_call<FrameworkContext>(spec, *body, call.args, [&]() -> Result<FrameworkContext> {
    return FrameworkContext{*platform_, *session_, caller, call.window};
  });
}

// The lock here and in admits keeps the set whole when commands run on different threads.
void WriteScope::admit(const std::string& path) {
  std::lock_guard lock(mutex_);
  paths_.insert(path);
}

bool WriteScope::admits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return paths_.contains(path);
}

std::shared_ptr<const FrameworkCommands> make_framework_commands(
    std::shared_ptr<PlatformServices> platform) {
  return std::make_shared<const FrameworkCommands>(std::move(platform));
}

}  // namespace doroze
