#pragma once
// A value behind a fair reader-writer lock: any number of readers or one writer.
// - Fair: callers are served in the order they asked. A waiting writer holds back the readers
//   that come after it, and readers that arrived together before any writer share the lock, so
//   neither side can starve the other.
// - Not reentrant: a holder that asks again (for reading too) while a writer waits deadlocks.
//   Never wait for another operation that takes this lock while holding a guard.
// - A writer changes the value in place; keep the value consistent at every throw (change a
//   copy and move it in), since the lock is not poisoned by a failed holder.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace doroze {

template <class T>
class SharedGuarded {
 public:
  class ReadLock {
   public:
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }
    ReadLock(ReadLock&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    ReadLock& operator=(ReadLock&&) = delete;
    ~ReadLock() {
      if (owner_ != nullptr) owner_->release(false);
    }

   private:
    friend class SharedGuarded;
    explicit ReadLock(SharedGuarded* owner) : owner_(owner) {}
    SharedGuarded* owner_;
  };

  class WriteLock {
   public:
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    WriteLock(WriteLock&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    WriteLock& operator=(WriteLock&&) = delete;
    ~WriteLock() {
      if (owner_ != nullptr) owner_->release(true);
    }

   private:
    friend class SharedGuarded;
    explicit WriteLock(SharedGuarded* owner) : owner_(owner) {}
    SharedGuarded* owner_;
  };

  SharedGuarded() = default;
  explicit SharedGuarded(T value) : value_(std::move(value)) {}
  SharedGuarded(const SharedGuarded&) = delete;
  SharedGuarded& operator=(const SharedGuarded&) = delete;

  ReadLock read() {
    acquire(false);
    return ReadLock(this);
  }
  WriteLock write() {
    acquire(true);
    return WriteLock(this);
  }

  // How many callers wait (not counting holders), for tests that need a known queue.
  std::size_t waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

 private:
  struct Waiter {
    std::uint64_t ticket;
    bool writer;
  };

  bool admissible(bool writer) const {
    return writer ? (!writer_active_ && readers_ == 0) : !writer_active_;
  }

  void acquire(bool writer) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Nobody queued before us: take it at once when it is free for us.
    if (queue_.empty() && admissible(writer)) {
      grant(writer);
      return;
    }
    const std::uint64_t ticket = next_ticket_++;
    queue_.push_back({ticket, writer});
    turn_.wait(lock, [&] { return granted_through_ > ticket; });
  }

  void grant(bool writer) {
    if (writer) {
      writer_active_ = true;
    } else {
      ++readers_;
    }
  }

  // Admits waiters from the head of the queue, in order, while they fit: one writer, or every
  // reader up to the next writer.
  void admit_waiters() {
    bool admitted = false;
    while (!queue_.empty() && admissible(queue_.front().writer)) {
      grant(queue_.front().writer);
      granted_through_ = queue_.front().ticket + 1;
      queue_.pop_front();
      admitted = true;
    }
    if (admitted) turn_.notify_all();
  }

  void release(bool writer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writer) {
      writer_active_ = false;
    } else {
      --readers_;
    }
    admit_waiters();
  }

  std::mutex mutex_;
  std::condition_variable turn_;
  std::deque<Waiter> queue_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t granted_through_ = 0;  // every ticket below this has been admitted
  std::size_t readers_ = 0;
  bool writer_active_ = false;
  T value_{};
};

}  // namespace doroze
