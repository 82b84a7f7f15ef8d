/*
 * Declares six commands as plain structs that serve both as schema and as holder of the decoded
 * arguments. spec_of probes each struct for doc, states and arguments(), so a member left out
 * gives an empty entry in the spec instead of a compile error. On a call the arguments are decoded
 * into a fresh struct, which the body then receives by const reference.
 */
#pragma once
// The settings commands, the window's appearance and the Claude-docs detection. Rows of the command
// table (commands/command_table.hpp); the bodies are in settings.cpp.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/schema.hpp"
#include "config/claude_docs.hpp"
#include "config/config.hpp"
#include "formats/registry.hpp"

namespace doroze::commands {

using S = StateKey;

struct GetSettings {
  static constexpr std::string_view name = "get_settings";
  static constexpr std::string_view doc = "Get the current application settings.";
  static constexpr StateKeys states{S::Config};
  using Answer = DorozeConfig;
};

struct UpdateSettings {
  static constexpr std::string_view name = "update_settings";
  static constexpr std::string_view doc = "Update application settings. Saves to disk immediately.";
  static constexpr StateKeys states{S::Config};
  using Answer = Unit;
  // The wire key is newConfig. The member is not an optional, so a missing key fails the call
  // before the body can save anything.
  static constexpr auto arguments() {
    return std::tuple{argument("new_config", &UpdateSettings::new_config)};
  }
  // Replaces the stored settings as a whole; the body merges nothing from the record in memory.
  DorozeConfig new_config;
};

struct ListFormats {
  static constexpr std::string_view name = "list_formats";
  static constexpr std::string_view doc = "List all registered formats with their metadata.";
  static constexpr StateKeys states{S::Registry};
  using Answer = std::vector<FormatInfo>;
};

struct SetVibrancy {
  static constexpr std::string_view name = "set_vibrancy";
  static constexpr std::string_view doc =
      "Toggle native window vibrancy (macOS only, no-op on other platforms).";
  static constexpr StateKeys states{S::Window};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("enabled", &SetVibrancy::enabled)};
  }
  // The false only initialises the struct before decoding: a call without the key fails rather
  // than meaning "off".
  bool enabled = false;
};

struct SetWindowTheme {
  static constexpr std::string_view name = "set_window_theme";
  static constexpr std::string_view doc =
      "Set the window theme (light/dark) to match the active theme.";
  static constexpr StateKeys states{S::Window};
  using Answer = Unit;
  static constexpr auto arguments() { return std::tuple{argument("mode", &SetWindowTheme::mode)}; }
  // Any text decodes; the body takes everything but "light" as dark, even "Light".
  std::string mode;
};

struct DetectClaudeDocs {
  static constexpr std::string_view name = "detect_claude_docs";
  static constexpr std::string_view doc =
      "Detect Claude Code docs (~/.claude) and return paths + counts for readable content.";
  using Answer = ClaudeDocsInfo;
};

}  // namespace doroze::commands
