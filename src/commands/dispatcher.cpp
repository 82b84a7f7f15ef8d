#include "commands/dispatcher.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "main/runtime.hpp"

namespace doroze {
namespace {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

std::string mismatch(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_kind(value), expected);
}

// Checks a value against a primitive wire type; returns the reader's description on mismatch.
std::optional<std::string> check_primitive(const Json& value, std::string_view type) {
  if (type == "text") {
    if (!value.is_string()) return mismatch(value, "a string");
    return std::nullopt;
  }
  if (type == "bool") {
    if (!value.is_boolean()) return mismatch(value, "a boolean");
    return std::nullopt;
  }
  if (type == "u32") {
    if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return fmt::format("invalid value: {}, expected u32", json_kind(value));
      }
      return std::nullopt;
    }
    if (value.is_number_integer()) {
      // A non-negative value built as a signed integer is still a u32.
      const std::int64_t n = value.get<std::int64_t>();
      if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      return fmt::format("invalid value: {}, expected u32", json_kind(value));
    }
    return mismatch(value, "u32");
  }
  return fmt::format("unsupported argument type {}", type);
}

bool is_primitive(std::string_view type) {
  return type == "text" || type == "bool" || type == "u32";
}

std::string_view inner_type(std::string_view type) {
  if (!is_optional_type(type)) return type;
  return type.substr(9, type.size() - 10);
}

}  // namespace

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

Dispatcher::Dispatcher(std::shared_ptr<const CommandRoutes> routes, std::shared_ptr<AppState> state)
    : routes_(std::move(routes)), state_(std::move(state)) {}

bool Dispatcher::dispatch(IncomingCall call, Responder respond) const {
  const CommandSpec* spec = find_command(call.name);
  if (spec == nullptr) return false;
  const CommandBody* body = routes_->body(spec->name);
  if (body == nullptr) return false;
  if (spec->args.empty() && spec->states.empty()) {
    // Nothing of the call is needed but the responder.
    call.args = Json::object();
  }
  state_->runtime->spawn(
      [this, spec, body, call = std::move(call), respond = std::move(respond)]() mutable {
        auto [ok, json] = execute(*spec, *body, call);
        respond(ok, std::move(json));
      });
  return true;
}

void Dispatcher::run_now(IncomingCall call, const Responder& respond) const {
  const CommandSpec* spec = find_command(call.name);
  const CommandBody* body = spec == nullptr ? nullptr : routes_->body(spec->name);
  if (body == nullptr) {
    respond(false, Json(command_not_found_text(call.name)).dump());
    return;
  }
  auto [ok, json] = execute(*spec, *body, call);
  respond(ok, std::move(json));
}

std::pair<bool, std::string> Dispatcher::execute(const CommandSpec& spec, const CommandBody& body,
                                                 IncomingCall& call) const {
  const auto failure = [](const std::string& text) {
    return std::pair<bool, std::string>{false, to_compact(Json(text))};
  };
  try {
    // Arguments, left to right; the first failure ends the call.
    std::vector<Json> values;
    std::vector<std::any> records;
    values.reserve(spec.args.size());
    records.resize(spec.args.size());
    for (std::size_t i = 0; i < spec.args.size(); ++i) {
      const ArgSpec& arg = spec.args[i];
      if (std::holds_alternative<RawBytes>(call.args)) {
        return failure(invalid_args(
            arg.key, spec.name,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes "
                        "payload",
                        spec.name, arg.key)));
      }
      const Json& args = std::get<Json>(call.args);
      const Json* value = nullptr;
      if (args.is_object()) {
        const auto it = args.find(arg.key);
        if (it != args.end()) value = &*it;
      }
      const bool optional = is_optional_type(arg.type);
      if (value == nullptr || (optional && value->is_null())) {
        if (!optional) {
          return failure(
              invalid_args(arg.key, spec.name,
                           fmt::format("command {} missing required key {}", spec.name, arg.key)));
        }
        values.emplace_back(nullptr);
        continue;
      }
      const std::string_view type = inner_type(arg.type);
      if (is_primitive(type)) {
        if (auto why = check_primitive(*value, type)) {
          return failure(invalid_args(arg.key, spec.name, *why));
        }
      } else if (const RecordReader* reader = routes_->reader(type)) {
        auto record = (*reader)(*value);
        if (!record) return failure(invalid_args(arg.key, spec.name, record.error()));
        records[i] = std::move(*record);
      } else {
        records[i] = *value;
      }
      values.push_back(*value);
    }

    // Then the state, in the row's order.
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

    CommandCall decoded(spec, std::move(values), std::move(records), *state_, call.window);
    Reply reply = body(decoded);
    if (!reply) return failure(reply.error());
    return {true, to_compact(*reply)};
  } catch (const std::exception& e) {
    return failure(fmt::format("command {} failed: {}", spec.name, e.what()));
  } catch (...) {
    return failure(fmt::format("command {} failed", spec.name));
  }
}

}  // namespace doroze
