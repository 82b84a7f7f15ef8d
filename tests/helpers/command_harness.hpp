#pragma once
// Runs the program's real command bodies through the dispatcher against state set up by a test.

#include <memory>
#include <string>

#include "app/ipc/wire.hpp"
#include "app/runtime/runtime.hpp"
#include "commands/dispatcher.hpp"
#include "commands/routes.hpp"
#include "commands/state.hpp"
#include "support/json.hpp"

namespace doroze::testing {

struct Answer {
  bool ok = false;
  Json value;        // the answer, or the error text as a JSON string
  std::string text;  // the answer as sent

  std::string error() const { return ok ? std::string() : value.get<std::string>(); }
};

class CommandHarness {
 public:
  CommandHarness()
      : routes_(std::make_shared<const CommandRoutes>(make_command_routes())),
        state_(std::make_shared<AppState>()) {
    state_->runtime = std::make_shared<Runtime>();
  }

  ManagedState& managed() { return state_->managed; }

  Answer call(const std::string& name, Json args = Json::object()) {
    Dispatcher dispatcher(routes_, state_);
    Answer answer;
    IncomingCall incoming{name, std::move(args), nullptr};
    dispatcher.run_now(std::move(incoming), [&](Reply reply) {
      const EncodedReply encoded = encode_reply(std::move(reply));
      answer.ok = encoded.ok;
      answer.value = Json::parse(encoded.json);
      answer.text = encoded.json;
    });
    return answer;
  }

 private:
  std::shared_ptr<const CommandRoutes> routes_;
  std::shared_ptr<AppState> state_;
};

}  // namespace doroze::testing
