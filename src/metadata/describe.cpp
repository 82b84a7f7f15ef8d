/*
 * Registers the metadata module's record types in a type collection, giving each field a name, a
 * type written as text and an optional note; TreeNode's children refer back to TreeNode by name.
 */
#include "commands/type_collection.hpp"

namespace doroze {

void describe_metadata_types(TypeCollection& types) {
  constexpr std::string_view kModule = "metadata";
  types.record(
      "TreeNode", kModule, "A node in the directory tree. Files include their detected format.",
      {
          {"name", "text", ""},
          {"path", "text", ""},
          {"is_dir", "bool", ""},
          {"children", "list<TreeNode>", ""},
          {"format_id", "optional<text>", ""},
          {"preview", "optional<text>", "First ~200 chars of the file for thumbnail preview."},
      });
  // Names, order and types match the LibraryEntry description in metadata/library.hpp, so a change
  // to one must be made in the other.
  types.record("LibraryEntry", kModule, "A library entry for the frontend (recent or pinned doc).",
               {
                   {"path", "text", ""},
                   {"name", "text", ""},
                   {"format_id", "optional<text>", ""},
                   {"last_opened", "optional<text>", ""},
                   {"open_count", "u32", ""},
                   {"pinned", "bool", ""},
               });
  // The size is a u32, so a file of 4 GiB or more shows as 4294967295.
  types.record("FileMetadata", kModule, "Combined file metadata from OS + Doroze-specific sources.",
               {
                   {"size_bytes", "u32", ""},
                   {"created", "optional<text>", ""},
                   {"modified", "optional<text>", ""},
                   {"system_tags", "list<text>", ""},
                   {"last_opened", "optional<text>", ""},
                   {"open_count", "u32", ""},
                   {"doroze_tags", "list<text>", ""},
               });
}

}  // namespace doroze
