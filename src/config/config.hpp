#pragma once
// The settings record: everything the user sets that outlives a run. Plain values; a copy is a
// deep copy. Each record's table follows it: the settings file and `update_settings` read it by
// those tables' rules, and members stand in the order in which they are written and read
// positionally.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/codec.hpp"

namespace doroze {

struct DirectoryConfig {
  std::string path;
  // Format ids to scan for; nullopt means the global defaults apply.
  std::optional<std::vector<std::string>> enabled_formats;

  bool operator==(const DirectoryConfig&) const = default;
};

constexpr auto describe(Of<DirectoryConfig>) {
  using D = DirectoryConfig;
  return record<D>("DirectoryConfig", "config", "Per-directory configuration.",
                   field("path", &D::path),
                   field("enabled_formats", &D::enabled_formats,
                         "Which formats to scan for. None = use global defaults."));
}

struct FormatDefaults {
  std::vector<std::string> enabled_formats;

  bool operator==(const FormatDefaults&) const = default;
};

constexpr auto describe(Of<FormatDefaults>) {
  return record<FormatDefaults>(
      "FormatDefaults", "config", "Global format filter defaults.",
      field("enabled_formats", &FormatDefaults::enabled_formats,
            "Master list of enabled format IDs. New formats default to enabled."));
}

struct AppearanceConfig {
  std::string theme = "parchment";
  std::string font = "serif";
  std::uint16_t font_size = 18;
  bool vibrancy = true;
  float board_opacity = 0.8f;
  std::string board_follows = "theme";
  std::vector<std::string> quick_selector_themes;

  bool operator==(const AppearanceConfig&) const = default;
};

constexpr auto describe(Of<AppearanceConfig>) {
  using A = AppearanceConfig;
  return record<A>("AppearanceConfig", "config", "Visual appearance settings.",
                   field("theme", &A::theme), field("font", &A::font),
                   field("font_size", &A::font_size), field("vibrancy", &A::vibrancy),
                   field("board_opacity", &A::board_opacity,
                         "Board layer opacity when vibrancy is enabled (0.0–1.0).")
                       .may_be_absent(),
                   field("board_follows", &A::board_follows,
                         "What the board's brightness follows: \"system\" or \"theme\".")
                       .may_be_absent(),
                   field("quick_selector_themes", &A::quick_selector_themes,
                         "Theme IDs visible in the quick theme selector. Empty = show all.")
                       .may_be_absent());
}

enum class IslandPosition { Top, Bottom };

constexpr auto describe(Of<IslandPosition>) {
  return enumeration<IslandPosition>("IslandPosition", "config",
                                     "Island position (top or bottom of content area).", "Top",
                                     "Bottom");
}

struct LayoutConfig {
  std::uint16_t left_sidebar_width = 240;
  std::uint16_t right_sidebar_width = 260;
  IslandPosition island_position = IslandPosition::Bottom;
  bool left_sidebar_visible = true;
  bool right_sidebar_visible = true;
  std::uint16_t bottom_bar_height = 36;
  std::uint16_t sheet_radius = 10;
  std::uint16_t sidebar_footer_height = 180;

  bool operator==(const LayoutConfig&) const = default;
};

constexpr auto describe(Of<LayoutConfig>) {
  using L = LayoutConfig;
  return record<L>(
      "LayoutConfig", "config", "Persisted layout state.",
      field("left_sidebar_width", &L::left_sidebar_width),
      field("right_sidebar_width", &L::right_sidebar_width),
      field("island_position", &L::island_position),
      field("left_sidebar_visible", &L::left_sidebar_visible),
      field("right_sidebar_visible", &L::right_sidebar_visible),
      field("bottom_bar_height", &L::bottom_bar_height, "Bottom bar height in pixels (28–80).")
          .may_be_absent(),
      field("sheet_radius", &L::sheet_radius, "Sheet corner radius in pixels (7–28).")
          .may_be_absent(),
      field("sidebar_footer_height", &L::sidebar_footer_height,
            "Right sidebar footer height in pixels (100–300).")
          .may_be_absent());
}

struct SidebarSections {
  bool directories_collapsed = false;
  bool claude_docs_collapsed = false;
  bool feeds_collapsed = false;
  bool saved_collapsed = false;
  bool bookmarks_collapsed = false;

  bool operator==(const SidebarSections&) const = default;
};

constexpr auto describe(Of<SidebarSections>) {
  using S = SidebarSections;
  return record<S>("SidebarSections", "config", "Sidebar section collapse states.",
                   field("directories_collapsed", &S::directories_collapsed).may_be_absent(),
                   field("claude_docs_collapsed", &S::claude_docs_collapsed).may_be_absent(),
                   field("feeds_collapsed", &S::feeds_collapsed).may_be_absent(),
                   field("saved_collapsed", &S::saved_collapsed).may_be_absent(),
                   field("bookmarks_collapsed", &S::bookmarks_collapsed).may_be_absent());
}

struct DorozeConfig {
  std::vector<DirectoryConfig> directories;
  FormatDefaults defaults;
  AppearanceConfig appearance;
  LayoutConfig layout;
  bool onboarded = false;
  bool claude_docs_enabled = false;
  std::vector<std::string> claude_docs_sources;
  SidebarSections sidebar_sections;

  bool operator==(const DorozeConfig&) const = default;
};

constexpr auto describe(Of<DorozeConfig>) {
  using C = DorozeConfig;
  return record<C>(
      "DorozeConfig", "config", "Top-level application configuration.",
      field("directories", &C::directories, "Directories currently open in the workspace."),
      field("defaults", &C::defaults, "Global format defaults."),
      field("appearance", &C::appearance, "Appearance settings."),
      field("layout", &C::layout, "Layout state."),
      field("onboarded", &C::onboarded, "Whether the user has completed onboarding."),
      field("claude_docs_enabled", &C::claude_docs_enabled,
            "Whether Claude Docs (~/.claude plans + memories) are shown in the sidebar.")
          .may_be_absent(),
      field("claude_docs_sources", &C::claude_docs_sources,
            "Which Claude Docs sources are enabled. Empty = all sources.")
          .may_be_absent(),
      field("sidebar_sections", &C::sidebar_sections, "Sidebar section collapse states.")
          .may_be_absent());
}

// The format ids in the registry's order: the global list of a fresh record.
std::vector<std::string> all_format_ids();

// The record before any folder is chosen: every format on, the rest as declared above. The page
// starts from it too (its generated defaults).
DorozeConfig fresh_config();

// The record of a first run: the default library folder as the only directory, every format on.
DorozeConfig default_config();

// The folder paths of the configured directories, in order (what the file watcher follows).
std::vector<std::filesystem::path> directory_paths(const DorozeConfig& config);

}  // namespace doroze
