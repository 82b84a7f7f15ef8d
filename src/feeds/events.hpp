#pragma once
// What the feed code tells the front end of work it did not wait for: entries stored by a
// refresh, a subscription whose refresh failed in a refresh of all, and the progress of a new
// subscription. The feed code calls this interface only; the application gives the manager the
// one implementation, which emits the events whose payloads are below (the event table names
// them: "feed:new-entries", "feed:error" and "feed:subscribe-progress"). Emitting is fire
// and forget: a failure is dropped and nobody waits. Callable from any thread; no caller holds
// the feed store's lock while it calls.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/codec.hpp"

namespace doroze {

struct NewEntriesPayload {
  std::string feed_id;
  std::string feed_title;   // the title kept in the subscription
  std::uint32_t count = 0;  // entries stored by this refresh, at least 1
};

constexpr auto describe(Of<NewEntriesPayload>) {
  using P = NewEntriesPayload;
  return record<P>("NewEntriesPayload", "feeds", "", field("feed_id", &P::feed_id),
                   field("feed_title", &P::feed_title), field("count", &P::count));
}

struct FeedErrorPayload {
  std::string feed_id;
  std::string error;  // the refresh's failure text as it is
};

constexpr auto describe(Of<FeedErrorPayload>) {
  using P = FeedErrorPayload;
  return record<P>("FeedErrorPayload", "feeds", "", field("feed_id", &P::feed_id),
                   field("error", &P::error));
}

struct SubscribeProgressPayload {
  std::string feed_id;
  std::string feed_title;     // the title as fetched for the subscription
  std::uint32_t current = 0;  // 1-based position of the entry just handled
  std::uint32_t total = 0;    // entries chosen for storing
};

constexpr auto describe(Of<SubscribeProgressPayload>) {
  using P = SubscribeProgressPayload;
  return record<P>("SubscribeProgressPayload", "feeds", "", field("feed_id", &P::feed_id),
                   field("feed_title", &P::feed_title), field("current", &P::current),
                   field("total", &P::total));
}

class FeedEventSink {
 public:
  virtual ~FeedEventSink() = default;
  virtual void new_entries(std::string_view feed_id, std::string_view feed_title,
                           std::uint32_t count) = 0;
  virtual void error(std::string_view feed_id, std::string_view error) = 0;
  virtual void subscribe_progress(std::string_view feed_id, std::string_view feed_title,
                                  std::uint32_t current, std::uint32_t total) = 0;
};

}  // namespace doroze
