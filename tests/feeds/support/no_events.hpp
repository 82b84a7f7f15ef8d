#pragma once
// A feed event sink that drops every event, for tests that do not look at them.

#include "feeds/events.hpp"

namespace doroze::testing {

class NoFeedEvents final : public FeedEventSink {
 public:
  void new_entries(std::string_view, std::string_view, std::uint32_t) override {}
  void error(std::string_view, std::string_view) override {}
  void subscribe_progress(std::string_view, std::string_view, std::uint32_t,
                          std::uint32_t) override {}
};

}  // namespace doroze::testing
