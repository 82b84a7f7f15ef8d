#include "app/runtime/runtime.hpp"

#include <algorithm>
#include <chrono>

namespace doroze {

TaskPool::TaskPool(std::size_t core_threads) : core_threads_(core_threads) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void TaskPool::reap_retired() {
  // A retired worker records itself and then only unlocks and returns, so it is safe to join.
  for (const auto id : retired_) {
    for (auto it = threads_.begin(); it != threads_.end(); ++it) {
      if (it->get_id() == id) {
        it->join();
        threads_.erase(it);
        break;
      }
    }
  }
  retired_.clear();
}

void TaskPool::submit(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  reap_retired();
  queue_.push_back(std::move(task));
  if (idle_ >= queue_.size()) {
    wake_.notify_one();
    return;
  }
  // Nobody is free: grow instead of queueing behind a busy worker.
  ++live_;
  threads_.emplace_back([this] { worker_loop(); });
}

void TaskPool::worker_loop() {
  using namespace std::chrono_literals;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      const bool woke = wake_.wait_for(lock, 30s, [&] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (!woke && live_ > core_threads_) {  // retire a surplus worker
        retired_.push_back(std::this_thread::get_id());
        break;
      }
      continue;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task must never take its worker down with it.
    }
    lock.lock();
  }
  --live_;
}

Runtime::Runtime()
    : blocking_(2), workers_(std::max<std::size_t>(2, std::thread::hardware_concurrency())) {}

void Runtime::spawn(std::function<void()> task) { workers_.submit(std::move(task)); }

void Runtime::submit_blocking(std::function<void()> task) { blocking_.submit(std::move(task)); }

}  // namespace doroze
