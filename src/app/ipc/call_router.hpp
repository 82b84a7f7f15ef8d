#pragma once
// Every call from the page goes through here: the permission gate first, then the program's
// dispatcher or the framework command of that name. Answers exactly once.

#include <memory>

#include "app/framework/framework_commands.hpp"
#include "app/ipc/permissions.hpp"
#include "commands/dispatcher.hpp"
#include "support/task_runner.hpp"

namespace doroze {

class CallRouter {
 public:
  CallRouter(const CommandGrantTable& grants, const Dispatcher& dispatcher,
             std::shared_ptr<const FrameworkCommands> framework,
             std::shared_ptr<TaskRunner> runtime);

  // `respond` may run on another thread, after route() returned.
  void route(IncomingCall call, const CallerContext& caller, Responder respond) const;

 private:
  const CommandGrantTable& grants_;
  const Dispatcher& dispatcher_;
  std::shared_ptr<const FrameworkCommands> framework_;
  std::shared_ptr<TaskRunner> runtime_;
};

}  // namespace doroze
