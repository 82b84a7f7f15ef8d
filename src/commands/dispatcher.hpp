#pragma once
// Routes the page's calls of the program's own commands: matches the name, then runs the call
// as a task that decodes the arguments into the command's struct, takes the state and runs the
// body.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "commands/routes.hpp"
#include "commands/state.hpp"
#include "desktop/window.hpp"

namespace doroze {

struct IncomingCall {
  std::string name;
  CallArguments args = Json::object();
  std::shared_ptr<NativeWindow> window;
};

// Answers a call exactly once, with the value or the error text; the front that carries the
// call encodes it (app/ipc/wire.hpp).
using Responder = std::function<void(Reply reply)>;

std::string command_not_found_text(std::string_view name);

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<const CommandRoutes> routes, std::shared_ptr<AppState> state);

  // Starts the call's task and returns true, or returns false without touching `respond` when
  // no built command has this name (the caller then answers command_not_found_text).
  bool dispatch(IncomingCall call, Responder respond) const;

  // Runs a handled call on the calling thread (command-line tools, tests).
  void run_now(IncomingCall call, const Responder& respond) const;

  // Decodes and runs one call (routes.hpp, answer_call); the reply is never left out, even if
  // the body throws.
  Reply execute(const CommandSpec& spec, const CommandBody& body, IncomingCall& call) const;

 private:
  std::shared_ptr<const CommandRoutes> routes_;
  std::shared_ptr<AppState> state_;
};

}  // namespace doroze
