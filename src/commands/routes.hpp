#pragma once
// The bodies of the commands of the table. A body takes its command's struct of decoded
// arguments and answers a value of the command's answer type, which is written by its codec.

#include <any>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/state.hpp"
#include "desktop/window.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

// What a body reaches besides its arguments.
class CommandContext {
 public:
  CommandContext(AppState& state, std::shared_ptr<NativeWindow> window)
      : state_(state), window_(std::move(window)) {}

  AppState& state() const { return state_; }
  // The calling window; null when the call comes from no window (command-line tools).
  NativeWindow* window() const { return window_.get(); }

 private:
  AppState& state_;
  std::shared_ptr<NativeWindow> window_;
};

// An answer on its way to the wire, already written as compact JSON text: a large answer is
// never held as a tree of values, which costs many times its text.
using Reply = Result<CompactJson>;
// A body as the dispatcher runs it: the command's struct in `arguments`, the answer as text.
using CommandBody = std::function<Reply(const std::any& arguments, CommandContext& context)>;

class CommandRoutes {
 public:
  CommandRoutes() : bodies_(AllCommands::size) {}

  // The body of command C: callable as Result<C::Answer>(const C&, CommandContext&).
  template <class C, class Body>
  void add(Body body) {
    using Answer = typename C::Answer;
    static_assert(std::is_invocable_r_v<Result<Answer>, Body&, const C&, CommandContext&>,
                  "a body answers Result<C::Answer> from (const C&, CommandContext&)");
    bodies_[command_index<C>()] = [body = std::move(body)](const std::any& arguments,
                                                           CommandContext& context) -> Reply {
      Result<Answer> answer = body(std::any_cast<const C&>(arguments), context);
      if (!answer) return std::move(answer).take_error();
      return compact_text(std::move(*answer));
    };
  }

  // Null when the command has no body built.
  const CommandBody* body(const CommandSpec& spec) const {
    const CommandBody& body = bodies_.at(spec.index);
    return body ? &body : nullptr;
  }

 private:
  std::vector<CommandBody> bodies_;
};

// Every group's bodies, as built so far.
CommandRoutes make_command_routes();

}  // namespace doroze
