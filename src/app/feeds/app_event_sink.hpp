#pragma once
// The feed events as the page receives them: each operation of FeedEventSink becomes the event of
// its payload record's row (commands/event_table.hpp), written by its table (members in order).

#include <memory>

#include "app/ipc/events.hpp"
#include "feeds/events.hpp"

namespace doroze {

class AppEventSink final : public FeedEventSink {
 public:
  explicit AppEventSink(std::shared_ptr<EventSink> events) : events_(std::move(events)) {}

  void new_entries(std::string_view feed_id, std::string_view feed_title,
                   std::uint32_t count) override;
  void error(std::string_view feed_id, std::string_view error) override;
  void subscribe_progress(std::string_view feed_id, std::string_view feed_title,
                          std::uint32_t current, std::uint32_t total) override;

 private:
  template <class Payload>
  void emit(const Payload& payload);

  std::shared_ptr<EventSink> events_;
};

}  // namespace doroze
