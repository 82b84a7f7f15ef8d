/*
 * Copies each event, as one compact JSON text, into a separate queue for every current subscriber,
 * whose reader waits on it in next(). The stream list's lock is taken before a subscriber's, and
 * next() takes only the latter, so a waiting reader does not hold up emit(). A subscriber gets no
 * events from before subscribe().
 */
#include "testhost/event_stream.hpp"

namespace doroze::testhost {

std::optional<std::string> EventStreams::Subscriber::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [this] { return closed_ || !queue_.empty(); });
  // Tested instead of closed_, so messages queued before close_all() are still handed out first.
  if (queue_.empty()) return std::nullopt;
  std::string message = std::move(queue_.front());
  queue_.pop_front();
  return message;
}

void EventStreams::emit(std::string_view name, const Json& payload) {
  Json message = Json::object();
  message["event"] = name;
  message["payload"] = payload;
  const std::string data = to_compact(message);
  // Held across the fan-out so that two emits reach every stream in the same order.
  std::lock_guard lock(mutex_);
  for (const auto& subscriber : subscribers_) {
    std::lock_guard queue_lock(subscriber->mutex_);
    subscriber->queue_.push_back(data);
    subscriber->ready_.notify_one();
  }
}

std::shared_ptr<EventStreams::Subscriber> EventStreams::subscribe() {
  auto subscriber = std::make_shared<Subscriber>();
  std::lock_guard lock(mutex_);
  subscribers_.insert(subscriber);
  return subscriber;
}

void EventStreams::unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
  std::lock_guard lock(mutex_);
  subscribers_.erase(subscriber);
}

void EventStreams::close_all() {
  std::lock_guard lock(mutex_);
  for (const auto& subscriber : subscribers_) {
    std::lock_guard queue_lock(subscriber->mutex_);
    subscriber->closed_ = true;
    subscriber->ready_.notify_all();
  }
}

}  // namespace doroze::testhost
