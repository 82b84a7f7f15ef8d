/*
 * Carries a named call from lookup to reply. The name must have both a spec in the command table
 * and a body in the routes; then execute decodes the arguments, checks the managed state the spec
 * lists and runs the body. dispatch does this in a spawned task, while run_now does it before
 * returning.
 */
#include "commands/dispatcher.hpp"

#include <fmt/format.h>

#include "support/task_runner.hpp"

namespace doroze {
std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

Dispatcher::Dispatcher(std::shared_ptr<const CommandRoutes> routes, std::shared_ptr<AppState> state)
    : routes_(std::move(routes)), state_(std::move(state)) {}

bool Dispatcher::dispatch(IncomingCall call, Responder respond) const {
  const CommandSpec* spec = find_command(call.name);
  if (spec == nullptr) return false;
  const CommandBody* body = routes_->body(*spec);
  if (body == nullptr) return false;
  if (spec->args.empty() && spec->states.empty()) {
    // Nothing of the call is needed but the responder.
    call.args = Json::object();
  }
  // The task holds raw pointers: spec points into the static command table, but body comes from
  // routes_ and `this` is used by execute, so the Dispatcher must outlive its tasks.
  state_->runtime->spawn(
      [this, spec, body, call = std::move(call), respond = std::move(respond)]() mutable {
        respond(execute(*spec, *body, call));
      });
  return true;
}

void Dispatcher::run_now(IncomingCall call, const Responder& respond) const {
  const CommandSpec* spec = find_command(call.name);
  const CommandBody* body = spec == nullptr ? nullptr : routes_->body(*spec);
  // Unlike dispatch, an unknown name is answered here, so the caller has nothing left to send.
  if (body == nullptr) {
    respond(fail(command_not_found_text(call.name)));
    return;
  }
  respond(execute(*spec, *body, call));
}

Reply Dispatcher::execute(const CommandSpec& spec, const CommandBody& body,
                          IncomingCall& call) const {
  // After the arguments, the state in the command's order.
  return answer_call<CommandContext>(spec, body, call.args, [&]() -> Result<CommandContext> {
    const ManagedState& managed = state_->managed;
    // The first absent state in the spec's order names the error: for a command listing only
    // Manager, a null manager fails here, before its body could dereference it.
    for (const StateKey key : spec.states) {
      // Tested through operator bool: comparing would instantiate the incomplete state types.
      const bool present = key == StateKey::Registry    ? static_cast<bool>(managed.registry)
                           : key == StateKey::Config    ? static_cast<bool>(managed.config)
                           : key == StateKey::MetaStore ? static_cast<bool>(managed.meta_store)
                           : key == StateKey::Manager   ? static_cast<bool>(managed.manager)
                                                        : true;
      if (!present) {
        return fail(fmt::format(
            "state not managed for field `{}` on command `{}`. You must call `.manage()` before "
            "using this command",
            state_key_name(key), spec.name));
      }
    }
    return CommandContext(*state_, call.window);
  });
}

}  // namespace doroze
