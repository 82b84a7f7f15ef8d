/*
 * Turns the text of the two feed store files into records and back, refusing text whose top level
 * is no object.
 */
#include "feeds/store/store_files.hpp"

namespace doroze {
Result<FeedsConfig> parse_feeds_config(std::string_view text) {
  return read_store_object<FeedsConfig>(text);
}

std::string write_feeds_config(const FeedsConfig& config) {
  // A subscription takes about 400 bytes of the file.
  return to_pretty(config, 128 + config.feeds.size() * 400);
}

Result<FeedState> parse_feed_state(std::string_view text) {
  return read_store_object<FeedState>(text);
}

std::string write_feed_state(const FeedState& state) {
  // For 100 entries the size hint is 32 + 100 * 120 = 12032.
  return to_pretty(state, 32 + state.entries.size() * 120);
}

}  // namespace doroze
