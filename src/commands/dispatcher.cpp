#include "commands/dispatcher.hpp"

#include <fmt/format.h>

#include <new>

#include "support/task_runner.hpp"

namespace doroze {
std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

Reply out_of_memory_reply(std::string_view name) noexcept {
  try {
    return fail(fmt::format("command {} failed: out of memory", name));
  } catch (...) {
    return fail("out of memory");  // short enough to need no allocation
  }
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
  state_->runtime->spawn(
      [this, spec, body, call = std::move(call), respond = std::move(respond)]() mutable {
        respond(execute(*spec, *body, call));
      });
  return true;
}

void Dispatcher::run_now(IncomingCall call, const Responder& respond) const {
  const CommandSpec* spec = find_command(call.name);
  const CommandBody* body = spec == nullptr ? nullptr : routes_->body(*spec);
  if (body == nullptr) {
    respond(fail(command_not_found_text(call.name)));
    return;
  }
  respond(execute(*spec, *body, call));
}

Reply Dispatcher::execute(const CommandSpec& spec, const CommandBody& body,
                          IncomingCall& call) const {
  const auto failure = [](std::string text) -> Reply { return fail(std::move(text)); };
  try {
    // Arguments, left to right; the first failure ends the call.
    auto arguments = spec.decode(spec, call.args);
    if (!arguments) return failure(arguments.error());

    // Then the state, in the command's order.
    const ManagedState& managed = state_->managed;
    for (const StateKey key : spec.states) {
      // Tested through operator bool: comparing would instantiate the incomplete state types.
      const bool present = key == StateKey::Registry    ? static_cast<bool>(managed.registry)
                           : key == StateKey::Config    ? static_cast<bool>(managed.config)
                           : key == StateKey::MetaStore ? static_cast<bool>(managed.meta_store)
                           : key == StateKey::Manager   ? static_cast<bool>(managed.manager)
                                                        : true;
      if (!present) {
        return failure(fmt::format(
            "state not managed for field `{}` on command `{}`. You must call `.manage()` before "
            "using this command",
            state_key_name(key), spec.name));
      }
    }

    CommandContext context(*state_, call.window);
    return body(*arguments, context);
  } catch (const std::bad_alloc&) {
    // Building the answer (or the body) ran out of memory: what it held is freed by now; still,
    // the answer must not need much of it.
    return out_of_memory_reply(spec.name);
  } catch (const std::exception& e) {
    return failure(fmt::format("command {} failed: {}", spec.name, e.what()));
  } catch (...) {
    return failure(fmt::format("command {} failed", spec.name));
  }
}

}  // namespace doroze
