#include "app/ipc/call_router.hpp"

#include <fmt/format.h>

#include <new>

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
    const std::string name = call.name;
    if (!dispatcher_.dispatch(std::move(call), respond)) {
      respond(fail(command_not_found_text(name)));
    }
    return;
  }
  const FrameworkBody* body = framework_->find(call.name);
  if (body == nullptr) {
    respond(fail(command_not_found_text(call.name)));
    return;
  }
  // Framework commands may wait on the user (dialogs) or the network (the updater).
  runtime_->spawn([body, call = std::move(call), caller, respond = std::move(respond)]() {
    Reply reply = fail("");
    try {
      const Json args =
          std::holds_alternative<Json>(call.args) ? std::get<Json>(call.args) : Json::object();
      Result<Json> answer = (*body)(FrameworkCall{args, call.window, caller});
      if (answer) {
        reply = CompactJson{to_compact(std::move(*answer))};
      } else {
        reply = std::move(answer).take_error();
      }
    } catch (const std::bad_alloc&) {
      reply = out_of_memory_reply(call.name);
    } catch (const std::exception& e) {
      reply = fail(fmt::format("command {} failed: {}", call.name, e.what()));
    } catch (...) {
      reply = fail(fmt::format("command {} failed", call.name));
    }
    respond(std::move(reply));
  });
}

}  // namespace doroze
