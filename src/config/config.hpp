#pragma once
// The settings record: everything the user sets that outlives a run. Plain values; a copy is a
// deep copy. Members stand in the order in which they are written and read positionally.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace doroze {

struct DirectoryConfig {
  std::string path;
  // Format ids to scan for; nullopt means the global defaults apply.
  std::optional<std::vector<std::string>> enabled_formats;

  bool operator==(const DirectoryConfig&) const = default;
};

struct FormatDefaults {
  std::vector<std::string> enabled_formats;

  bool operator==(const FormatDefaults&) const = default;
};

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

enum class IslandPosition { Top, Bottom };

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

struct SidebarSections {
  bool directories_collapsed = false;
  bool claude_docs_collapsed = false;
  bool feeds_collapsed = false;
  bool saved_collapsed = false;
  bool bookmarks_collapsed = false;

  bool operator==(const SidebarSections&) const = default;
};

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

// The format ids in the registry's order: the global list of a fresh record.
std::vector<std::string> all_format_ids();

// The record of a first run: the default library folder as the only directory, every format on.
DorozeConfig default_config();

// The folder paths of the configured directories, in order (what the file watcher follows).
std::vector<std::filesystem::path> directory_paths(const DorozeConfig& config);

}  // namespace doroze
