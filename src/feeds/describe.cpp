/*
 * Enters the feed type names in the caller's collection as "feeds" placeholders; being plain
 * strings, they escape the compiler when a type is renamed.
 */
#include "commands/type_collection.hpp"

namespace doroze {

void describe_feeds_types(TypeCollection& types) {
  types.placeholder("FeedInfo", "feeds");
  types.placeholder("EntryInfo", "feeds");
  types.placeholder("SavedSite", "feeds");
  types.placeholder("FeedDefaults", "feeds");
  types.placeholder("FeedRefreshResult", "feeds");
  types.placeholder("UrlInspection", "feeds");
}

}  // namespace doroze
