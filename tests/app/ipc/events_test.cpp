#include "app/ipc/events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace doroze {
namespace {

class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    seen.emplace_back(std::string(name), to_compact(payload));
  }
  std::vector<std::pair<std::string, std::string>> seen;
};

TEST(EventTable, EachPayloadRecordIsEmittedUnderItsRowsNameWithItsMembersInOrder) {
  RecordingSink sink;
  emit_event(sink, FileEvent{FileEventKind::Removed, "/lib/a.md"});
  emit_event(sink, NewEntriesPayload{"f1", "Feed", 2});
  emit_event(sink, FeedErrorPayload{"f1", "timed out"});
  emit_event(sink, SubscribeProgressPayload{"f1", "Feed", 1, 3});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"file_event", R"({"kind":"Removed","path":"/lib/a.md"})"},
      {"feed:new-entries", R"({"feed_id":"f1","feed_title":"Feed","count":2})"},
      {"feed:error", R"({"feed_id":"f1","error":"timed out"})"},
      {"feed:subscribe-progress", R"({"feed_id":"f1","feed_title":"Feed","current":1,"total":3})"},
  };
  EXPECT_EQ(sink.seen, expected);
  // The table holds these four, each once and in this order.
  std::vector<std::string> names;
  for (const EventSpec& event : event_table()) names.emplace_back(event.name);
  EXPECT_EQ(names, (std::vector<std::string>{"file_event", "feed:new-entries", "feed:error",
                                             "feed:subscribe-progress"}));
}

}  // namespace
}  // namespace doroze
