#pragma once
// A value behind a fair mutex that is poisoned when a holder fails.
// - Fair: holders are served in the order they asked, so calls that change the value are
//   applied in the order they arrived.
// - Poisoned: if the scope holding the lock is left by an exception, the value may be
//   half-changed, so every later lock attempt fails with kPoisonedLock.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>

#include "support/result.hpp"

namespace doroze {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Lock& operator=(Lock&&) = delete;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    ~Lock() {
      if (owner_ == nullptr) return;
      owner_->release(std::uncaught_exceptions() > exceptions_at_entry_);
    }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner)
        : owner_(owner), exceptions_at_entry_(std::uncaught_exceptions()) {}

    Guarded* owner_;
    int exceptions_at_entry_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // How many callers hold or wait for the lock (for tests that need a known queue).
  std::uint64_t queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_ticket_ - now_serving_;
  }

  Result<Lock> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(lock, [&] { return now_serving_ == ticket; });
    if (poisoned_) {
      ++now_serving_;
      turn_.notify_all();
      return fail(kPoisonedLock);
    }
    return Lock(this);
  }

 private:
  void release(bool failed) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed) poisoned_ = true;
    ++now_serving_;
    turn_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t now_serving_ = 0;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace doroze
