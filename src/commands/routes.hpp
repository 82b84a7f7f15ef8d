#pragma once
// The bodies of a table's commands, and the one way a call of any table is answered. A body
// takes its command's struct of decoded arguments and answers a value of the command's answer
// type, which is written by its codec.

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/state.hpp"
#include "desktop/window.hpp"
#include "support/json.hpp"
#include "support/json_text.hpp"
#include "support/result.hpp"

namespace doroze {

// An answer on its way to the wire, already written as compact JSON text: a large answer is
// never held as a tree of values, which costs many times its text.
using Reply = Result<CompactJson>;

// The answer of a call whose memory ran out ("command {} failed: out of memory"); built
// without throwing again.
Reply out_of_memory_reply(std::string_view name) noexcept;
// The answer of a call whose body threw: "command {} failed: {what}", or without the reason.
Reply thrown_reply(std::string_view name, const char* what) noexcept;

// A body as a dispatcher runs it: the command's struct in `arguments`, the answer as text.
template <class Context>
using RouteBody = std::function<Reply(const std::any& arguments, Context& context)>;

// The bodies of the commands of `List`, each called with the decoded struct and a `Context`.
template <class List, class Context>
class Routes {
 public:
  Routes() : bodies_(List::size) {}

  // The body of command C: callable as Result<C::Answer>(const C&, Context&). A command that
  // answers nothing may answer Result<void>.
  template <class C, class Body>
  void add(Body body) {
    using Answer = typename C::Answer;
    using Out = std::invoke_result_t<Body&, const C&, Context&>;
    static_assert(std::is_convertible_v<Out, Result<Answer>> ||
                      (std::is_same_v<Answer, Unit> && std::is_same_v<Out, Result<void>>),
                  "a body answers Result<C::Answer> (or Result<void> for Unit) from (const C&, "
                  "Context&)");
    bodies_[index_in<C, List>()] = [body = std::move(body)](const std::any& arguments,
                                                            Context& context) -> Reply {
      if constexpr (std::is_same_v<Out, Result<void>>) {
        Result<void> done = body(std::any_cast<const C&>(arguments), context);
        if (!done) return std::move(done).take_error();
        return compact_text(Unit{});
      } else {
        Result<Answer> answer = body(std::any_cast<const C&>(arguments), context);
        if (!answer) return std::move(answer).take_error();
        return compact_text(std::move(*answer));
      }
    };
  }

  // Null when the command has no body built.
  const RouteBody<Context>* body(const CommandSpec& spec) const {
    const RouteBody<Context>& body = bodies_.at(spec.index);
    return body ? &body : nullptr;
  }

 private:
  std::vector<RouteBody<Context>> bodies_;
};

// Answers one call of any table: decodes the arguments by the command's spec (the first that
// fails is the answer), then `open` gives the body's context or refuses the call (the program's
// state lookup), then the body runs. The call is always answered: a body that throws answers
// "command {} failed: {}", one that runs out of memory a text that needs none.
template <class Context, class Open>
Reply answer_call(const CommandSpec& spec, const RouteBody<Context>& body,
                  const CallArguments& args, Open&& open) noexcept {
  try {
    auto arguments = spec.decode(spec, args);
    if (!arguments) return std::move(arguments).take_error();
    Result<Context> context = open();
    if (!context) return std::move(context).take_error();
    return body(*arguments, *context);
  } catch (const std::bad_alloc&) {
    // What the body held is freed by now; still, the answer must not need much memory.
    return out_of_memory_reply(spec.name);
  } catch (const std::exception& e) {
    return thrown_reply(spec.name, e.what());
  } catch (...) {
    return thrown_reply(spec.name, nullptr);
  }
}

// What a body of the program's commands reaches besides its arguments.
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

using CommandBody = RouteBody<CommandContext>;
using CommandRoutes = Routes<AllCommands, CommandContext>;

// Every group's bodies, as built so far.
CommandRoutes make_command_routes();

}  // namespace doroze
