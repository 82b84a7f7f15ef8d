/*
 * Registers the bookmark types in a TypeCollection as plain texts, not derived from the C++
 * structs, so a field or variant changed in bookmarks/model.hpp has to be changed here too.
 */
#include "commands/type_collection.hpp"

namespace doroze {

void describe_bookmarks_types(TypeCollection& types) {
  // The tree is recursive: a Folder's children name BookmarkNode itself.
  types.internal_union(
      "BookmarkNode", "bookmarks", "", "type",
      {
          VariantDesc{
              "Folder",
              "",
              {{"name", "text", ""}, {"children", "list<BookmarkNode>", ""}, {"count", "u32", ""}},
              ""},
          VariantDesc{"Bookmark",
                      "",
                      {{"title", "text", ""}, {"url", "text", ""}, {"added", "optional<text>", ""}},
                      ""},
      });
  types.record("DetectedBrowser", "bookmarks", "",
               {{"kind", "BrowserKind", ""},
                {"name", "text", ""},
                {"bookmark_path", "text", ""},
                {"enabled", "bool", ""}});
  // Same spelling and order as the BrowserKind table in bookmarks/model.hpp.
  types.string_enum("BrowserKind", "bookmarks", "",
                    {"Chrome", "Safari", "Firefox", "Opera", "Arc", "Brave", "Edge", "Vivaldi"});
}

}  // namespace doroze
