#pragma once
// The events the page can receive, one row each: the event's name and its payload record (the
// payload is written compactly by its table, members in order). The page's event types
// (ui/src/lib/generated/events.ts) are generated from this table, and emitting an event takes its
// payload record (app/ipc/events.hpp: emit_event), which names the row. Adding an event is one
// row here and the call that emits it.

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "feeds/events.hpp"
#include "support/type_collection.hpp"
#include "tree/file_event.hpp"

namespace doroze {

namespace events {

struct FileChanged {
  static constexpr std::string_view name = "file_event";
  static constexpr std::string_view doc =
      "A file of a library folder was created, changed or removed; a rename is two \"Changed\"\n"
      "events, the old path then the new one.";
  using Payload = FileEvent;
};

struct FeedNewEntries {
  static constexpr std::string_view name = "feed:new-entries";
  static constexpr std::string_view doc = "A refresh stored new entries of a subscription.";
  using Payload = NewEntriesPayload;
};

struct FeedError {
  static constexpr std::string_view name = "feed:error";
  static constexpr std::string_view doc = "A subscription's refresh failed in a refresh of all.";
  using Payload = FeedErrorPayload;
};

struct FeedSubscribeProgress {
  static constexpr std::string_view name = "feed:subscribe-progress";
  static constexpr std::string_view doc = "A new subscription stored one more of its entries.";
  using Payload = SubscribeProgressPayload;
};

}  // namespace events

template <class... E>
struct EventList {};

// In the order of the page's event types.
using AllEvents = EventList<events::FileChanged, events::FeedNewEntries, events::FeedError,
                            events::FeedSubscribeProgress>;

template <class Payload, class List>
struct EventRowOf;
template <class Payload, class... E>
struct EventRowOf<Payload, EventList<E...>> {
  static constexpr std::size_t matches =
      (std::size_t{std::is_same_v<typename E::Payload, Payload>} + ...);
  static_assert(matches == 1, "every payload record names exactly one row of the event table");
  static constexpr std::string_view name = [] {
    std::string_view found;
    ((std::is_same_v<typename E::Payload, Payload> ? void(found = E::name) : void()), ...);
    return found;
  }();
};

// The name of the event whose payload is `Payload`.
template <class Payload>
inline constexpr std::string_view event_name = EventRowOf<Payload, AllEvents>::name;

// One row as the bindings generator reads it.
struct EventSpec {
  std::string_view name;
  std::string_view doc;
  TypeRef (*payload)(TypeCollection&) = nullptr;
};

// Every event, in the table's order.
std::span<const EventSpec> event_table();

}  // namespace doroze
