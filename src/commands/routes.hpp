#pragma once
// Command bodies and the readers of record-typed arguments, by command and type name.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/state.hpp"
#include "platform/window.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

// One decoded call as a body sees it. Argument accessors take the argument's position in the
// command's row; the dispatcher has already checked every type, so they cannot fail.
class CommandCall {
 public:
  CommandCall(const CommandSpec& spec, std::vector<Json> values, std::vector<std::any> records,
              AppState& state, std::shared_ptr<NativeWindow> window)
      : spec_(spec),
        values_(std::move(values)),
        records_(std::move(records)),
        state_(state),
        window_(std::move(window)) {}

  const CommandSpec& spec() const { return spec_; }
  const std::string& text(std::size_t i) const {
    return values_.at(i).get_ref<const std::string&>();
  }
  bool boolean(std::size_t i) const { return values_.at(i).get<bool>(); }
  std::uint32_t u32(std::size_t i) const { return values_.at(i).get<std::uint32_t>(); }
  std::optional<std::string> opt_text(std::size_t i) const {
    if (values_.at(i).is_null()) return std::nullopt;
    return values_[i].get<std::string>();
  }
  std::optional<std::uint32_t> opt_u32(std::size_t i) const {
    if (values_.at(i).is_null()) return std::nullopt;
    return values_[i].get<std::uint32_t>();
  }
  // A record-typed argument as its reader produced it.
  template <class T>
  const T& record(std::size_t i) const {
    return std::any_cast<const T&>(records_.at(i));
  }
  const Json& raw(std::size_t i) const { return values_.at(i); }

  AppState& state() const { return state_; }
  // The calling window; null when the call comes from no window (command-line tools).
  NativeWindow* window() const { return window_.get(); }

 private:
  const CommandSpec& spec_;
  std::vector<Json> values_;
  std::vector<std::any> records_;
  AppState& state_;
  std::shared_ptr<NativeWindow> window_;
};

using Reply = Result<Json>;
using CommandBody = std::function<Reply(CommandCall&)>;
// Reads a record-typed argument; its error text becomes the detail of the invalid-args text.
using RecordReader = std::function<Result<std::any>(const Json&)>;

class CommandRoutes {
 public:
  // `name` must be a command of the table.
  void add(std::string_view name, CommandBody body);
  void add_reader(std::string_view type, RecordReader reader);

  const CommandBody* body(std::string_view name) const;
  const RecordReader* reader(std::string_view type) const;

 private:
  std::map<std::string, CommandBody, std::less<>> bodies_;
  std::map<std::string, RecordReader, std::less<>> readers_;
};

// Every group's bodies, as built so far.
CommandRoutes make_command_routes();

}  // namespace doroze
