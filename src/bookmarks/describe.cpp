#include "commands/type_collection.hpp"

namespace doroze {

void describe_bookmarks_types(TypeCollection& types) {
  types.placeholder("BookmarkNode", "bookmarks");
  types.placeholder("DetectedBrowser", "bookmarks");
  types.placeholder("BrowserKind", "bookmarks");
}

}  // namespace doroze
