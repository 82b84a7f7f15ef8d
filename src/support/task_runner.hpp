#pragma once
// Where the work of a command call runs. The commands see only this; start-up supplies the
// runtime behind it (app/runtime), so the arrow from the commands to the app stays pointing down.

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace doroze {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;

  // Runs `task` detached on a worker; an exception escaping it is swallowed there.
  virtual void spawn(std::function<void()> task) = 0;

  // Runs `work` on the pool kept for blocking file work and waits for its value.
  template <class F>
  auto blocking(F&& work) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    auto job = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    std::future<R> done = job->get_future();
    submit_blocking([job] { (*job)(); });
    return done.get();
  }

 protected:
  virtual void submit_blocking(std::function<void()> task) = 0;
};

}  // namespace doroze
