/*
 * Turns feed events into payload records that own copies of their texts and passes them through
 * one shared template to the event sink, so a failed delivery does not reach the feed code.
 */
#include "app/feeds/app_event_sink.hpp"

#include <string>

namespace doroze {

template <class Payload>
void AppEventSink::emit(const Payload& payload) {
  // Without a sink the event is dropped, so callers need not check for one.
  if (!events_) return;
  // Fire and forget: whatever goes wrong on the way to the page is dropped.
  try {
    emit_event(*events_, payload);
  } catch (...) {
  }
}

void AppEventSink::new_entries(std::string_view feed_id, std::string_view feed_title,
                               std::uint32_t count) {
  emit(NewEntriesPayload{std::string(feed_id), std::string(feed_title), count});
}

void AppEventSink::error(std::string_view feed_id, std::string_view error) {
  emit(FeedErrorPayload{std::string(feed_id), std::string(error)});
}

void AppEventSink::subscribe_progress(std::string_view feed_id, std::string_view feed_title,
                                      std::uint32_t current, std::uint32_t total) {
  emit(SubscribeProgressPayload{std::string(feed_id), std::string(feed_title), current, total});
}

}  // namespace doroze
