#pragma once
// Hand-offs to the GTK main thread, which alone may touch widgets and the web view.

#include <glib.h>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace doroze::gtk {

// Queues `work` to run on the main loop; returns at once.
void post_to_main(std::function<void()> work);

bool on_main_thread();

// Keeps `held` until the main loop's current turn is over, then drops it there. For a handler
// that must let go of the object whose signal it is handling.
template <class T>
void drop_after_this_turn(T held) {
  auto owned = std::make_unique<T>(std::move(held));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
      owned.release(), [](gpointer data) { delete static_cast<T*>(data); });
}

// Runs `work` on the main thread and waits for its value (at once when already there).
template <class F>
auto run_on_main(F&& work) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) return work();
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
  auto done = task->get_future();
  post_to_main([task] { (*task)(); });
  return done.get();
}

// Starts `start` on the main thread, handing it a function that settles the answer; waits for
// that answer. For work that finishes in a later main-loop turn (dialogs).
template <class R>
R await_on_main(std::function<void(std::function<void(R)>)> start) {
  auto promise = std::make_shared<std::promise<R>>();
  auto answer = promise->get_future();
  auto settle = [promise](R value) { promise->set_value(std::move(value)); };
  post_to_main([start = std::move(start), settle] { start(settle); });
  return answer.get();
}

}  // namespace doroze::gtk
