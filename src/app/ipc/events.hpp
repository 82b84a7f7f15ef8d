#pragma once
// Events from the back end to the page: a name and a JSON payload.

#include <string_view>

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

}  // namespace doroze
