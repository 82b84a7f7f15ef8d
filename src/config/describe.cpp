/*
 * Registers the settings types with a TypeCollection as text: a name, a type expression and a doc
 * string for each field. Records refer to one another by name inside those expressions, as in
 * list<DirectoryConfig>, so a name used in a field must equal the one its type is registered
 * under. Two further records, about Claude Docs, are registered in the same group although
 * DorozeConfig has no member of either type.
 */
#include "commands/type_collection.hpp"

namespace doroze {
namespace {

// A field whose key may be left out: reading gives it its default.
FieldDesc defaulted(std::string name, std::string type, std::string doc = {}) {
  // The final true marks the field as one that may be left out. Rows written as plain braces below
  // give no fourth value and keep that member's own default.
  return {std::move(name), std::move(type), std::move(doc), true};
}

}  // namespace

// The compiler does not compare these strings with the structs, so a member that is renamed,
// retyped or added there has to be changed here by hand.
void describe_config_types(TypeCollection& types) {
  types.record(
      "DorozeConfig", "config", "Top-level application configuration.",
      {
          {"directories", "list<DirectoryConfig>", "Directories currently open in the workspace."},
          {"defaults", "FormatDefaults", "Global format defaults."},
          {"appearance", "AppearanceConfig", "Appearance settings."},
          {"layout", "LayoutConfig", "Layout state."},
          {"onboarded", "bool", "Whether the user has completed onboarding."},
          defaulted("claude_docs_enabled", "bool",
                    "Whether Claude Docs (~/.claude plans + memories) are shown in the sidebar."),
          defaulted("claude_docs_sources", "list<text>",
                    "Which Claude Docs sources are enabled. Empty = all sources."),
          defaulted("sidebar_sections", "SidebarSections", "Sidebar section collapse states."),
      });
  // `enabled_formats` is not marked as defaulted: its type already allows null, and the array form
  // of the record requires the element.
  types.record("DirectoryConfig", "config", "Per-directory configuration.",
               {
                   {"path", "text", ""},
                   {"enabled_formats", "optional<list<text>>",
                    "Which formats to scan for. None = use global defaults."},
               });
  types.record("FormatDefaults", "config", "Global format filter defaults.",
               {
                   {"enabled_formats", "list<text>",
                    "Master list of enabled format IDs. New formats default to enabled."},
               });
  // The split between plain and defaulted rows is the one read_appearance applies: the first four
  // are required, the last three are not.
  types.record("AppearanceConfig", "config", "Visual appearance settings.",
               {
                   {"theme", "text", ""},
                   {"font", "text", ""},
                   {"font_size", "u16", ""},
                   {"vibrancy", "bool", ""},
                   defaulted("board_opacity", "f32",
                             "Board layer opacity when vibrancy is enabled (0.0–1.0)."),
                   defaulted("board_follows", "text",
                             "What the board's brightness follows: \"system\" or \"theme\"."),
                   defaulted("quick_selector_themes", "list<text>",
                             "Theme IDs visible in the quick theme selector. Empty = show all."),
               });
  // The pixel ranges are part of the doc text only; the type given for these fields is u16.
  types.record("LayoutConfig", "config", "Persisted layout state.",
               {
                   {"left_sidebar_width", "u16", ""},
                   {"right_sidebar_width", "u16", ""},
                   {"island_position", "IslandPosition", ""},
                   {"left_sidebar_visible", "bool", ""},
                   {"right_sidebar_visible", "bool", ""},
                   defaulted("bottom_bar_height", "u16", "Bottom bar height in pixels (28–80)."),
                   defaulted("sheet_radius", "u16", "Sheet corner radius in pixels (7–28)."),
                   defaulted("sidebar_footer_height", "u16",
                             "Right sidebar footer height in pixels (100–300)."),
               });
  // The strings have to be the ones island_name writes and island_variant accepts, in the same
  // case.
  types.string_enum("IslandPosition", "config", "Island position (top or bottom of content area).",
                    {"Top", "Bottom"});
  // All the rows are defaulted, so an empty object is a complete value.
  types.record("SidebarSections", "config", "Sidebar section collapse states.",
               {
                   defaulted("directories_collapsed", "bool"),
                   defaulted("claude_docs_collapsed", "bool"),
                   defaulted("feeds_collapsed", "bool"),
                   defaulted("saved_collapsed", "bool"),
                   defaulted("bookmarks_collapsed", "bool"),
               });
  // No row is defaulted, so a value carries all four fields. `memories` refers to the record
  // registered next.
  types.record("ClaudeDocsInfo", "config", "",
               {
                   {"available", "bool", ""},
                   {"plans_path", "text", ""},
                   {"plans_count", "u32", ""},
                   {"memories", "list<ClaudeProjectMemory>", ""},
               });
  types.record("ClaudeProjectMemory", "config", "",
               {
                   {"name", "text", ""},
                   {"path", "text", ""},
                   {"doc_count", "u32", ""},
               });
}

}  // namespace doroze
