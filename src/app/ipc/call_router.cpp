/*
 * Checks a page call against the grants, then sends it to the dispatcher or to a framework command
 * run as a task. A refusal or an unknown name is answered at once on the calling thread.
 */
#include "app/ipc/call_router.hpp"

namespace doroze {

CallRouter::CallRouter(const CommandGrantTable& grants, const Dispatcher& dispatcher,
                       std::shared_ptr<const FrameworkCommands> framework,
                       std::shared_ptr<TaskRunner> runtime)
    : grants_(grants),
      dispatcher_(dispatcher),
      framework_(std::move(framework)),
      runtime_(std::move(runtime)) {}

void CallRouter::route(IncomingCall call, const CallerContext& caller, Responder respond) const {
  auto decision = check_call(grants_, call.name, caller);
  if (!decision) {
    respond(fail(decision.error()));
    return;
  }
  if (*decision == CallRoute::kProgramCommand) {
    // The name is copied because the call is moved away before the not-found text may need it.
    const std::string name = call.name;
    if (!dispatcher_.dispatch(std::move(call), respond)) {
      respond(fail(command_not_found_text(name)));
    }
    return;
  }
  const CommandSpec* spec = framework_->find(call.name);
  if (spec == nullptr) {
    respond(fail(command_not_found_text(call.name)));
    return;
  }
  // Framework commands may wait on the user (dialogs) or the network (the updater).
  runtime_->spawn(
      [framework = framework_, spec, call = std::move(call), caller,
       respond = std::move(respond)]() { respond(framework->execute(*spec, call, caller)); });
}

}  // namespace doroze
