#pragma once
// Events to the pages of the test host as Server-Sent Events: every open stream receives every
// event, in the order emit() was called.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/ipc/events.hpp"

namespace doroze::testhost {

class EventStreams final : public EventSink {
 public:
  class Subscriber {
   public:
    // The next message's "data:" text, or nothing after `wait` without one (or once closed).
    std::optional<std::string> next(std::chrono::milliseconds wait);

   private:
    friend class EventStreams;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    bool closed_ = false;
  };

  void emit(std::string_view name, const Json& payload) override;

  std::shared_ptr<Subscriber> subscribe();
  void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
  // Wakes and ends every stream (at shut-down).
  void close_all();

 private:
  std::mutex mutex_;
  std::set<std::shared_ptr<Subscriber>> subscribers_;
};

}  // namespace doroze::testhost
