#include "feeds/store/store_files.hpp"

namespace doroze {
namespace {

// A store file holds one JSON object (the codec alone would also take a record's array form).
template <class T>
Result<T> read_store_object(std::string_view text) {
  auto parsed = parse_strict(text);
  if (!parsed) return std::move(parsed).take_error();
  if (!parsed->is_object()) return fail(codec_text::invalid_type(*parsed, "an object"));
  return read_json<T>(*parsed);
}

}  // namespace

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
  return to_pretty(state, 32 + state.entries.size() * 120);
}

}  // namespace doroze
