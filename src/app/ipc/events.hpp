#pragma once
// Events from the back end to the page: a name and a JSON payload. The program emits the events
// of its table (commands/event_table.hpp) by their payload records, through emit_event.

#include <string_view>

#include "commands/event_table.hpp"
#include "support/codec.hpp"
#include "support/json.hpp"

namespace doroze {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // May be called from any thread; implementations deliver events in the order of the calls.
  virtual void emit(std::string_view name, const Json& payload) = 0;
};

// Drops every event (for tools that run commands without a page).
class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

// Emits the event of the table whose payload this is, the payload written by its table.
template <class Payload>
void emit_event(EventSink& sink, const Payload& payload) {
  sink.emit(event_name<Payload>, to_json(payload));
}

}  // namespace doroze
