#pragma once
// The task runtime behind the command calls.
//
// Every call runs as its own task. The worker pool is elastic: when no worker is idle a new one
// is started, so a call that blocks (a network fetch, a long scan) never delays a quick one.
// Idle workers beyond a small core retire after a while. File work that the commands hand off
// goes to a second, separate pool.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/task_runner.hpp"

namespace doroze {

class TaskPool {
 public:
  explicit TaskPool(std::size_t core_threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void worker_loop();
  void reap_retired();  // mutex_ held

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> retired_;
  std::size_t core_threads_;
  std::size_t live_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

class Runtime final : public TaskRunner {
 public:
  Runtime();

  // Command tasks catch their own exceptions and turn them into error replies.
  void spawn(std::function<void()> task) override;

 protected:
  void submit_blocking(std::function<void()> task) override;

 private:
  TaskPool blocking_;
  TaskPool workers_;
};

}  // namespace doroze
