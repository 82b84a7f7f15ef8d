/*
 * Declares the requests for reading records and sidecars as plain structs. An incoming call is
 * decoded into its struct, handed to the body registered for that type, and the result is written
 * out as Answer. Commands on the reading records list S::MetaStore in `states`, and their bodies
 * lock that store; the two sidecar commands list no state and work from the path alone.
 */
#pragma once
// The library's reading records (recent, pinned, file facts) and the per-document sidecars. Rows of
// the command table (commands/command_table.hpp); the bodies are in metadata.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/schema.hpp"
#include "metadata/library.hpp"
#include "sidecar/model.hpp"

namespace doroze::commands {

using S = StateKey;

struct GetFileMetadata {
  static constexpr std::string_view name = "get_file_metadata";
  static constexpr std::string_view doc =
      "Get combined metadata for a file (system + Doroze-specific).";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = FileMetadata;
  static constexpr auto arguments() { return std::tuple{argument("path", &GetFileMetadata::path)}; }
  std::string path;
};

// The body returns Result<void>, which is accepted because Answer is Unit; success is then written
// out as a Unit value.
struct RecordFileOpen {
  static constexpr std::string_view name = "record_file_open";
  static constexpr std::string_view doc =
      "Record that a file was opened (updates open count and last_opened).";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = Unit;
  static constexpr auto arguments() { return std::tuple{argument("path", &RecordFileOpen::path)}; }
  std::string path;
};

// An empty optional is a successful answer, so callers must handle null apart from an error.
struct GetSidecar {
  static constexpr std::string_view name = "get_sidecar";
  static constexpr std::string_view doc = "Get sidecar data for a file.";
  using Answer = std::optional<Sidecar>;
  static constexpr auto arguments() { return std::tuple{argument("path", &GetSidecar::path)}; }
  std::string path;
};

struct SaveSidecar {
  static constexpr std::string_view name = "save_sidecar";
  static constexpr std::string_view doc = "Save sidecar data for a file.";
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("path", &SaveSidecar::path),
                      argument("sidecar", &SaveSidecar::sidecar)};
  }
  std::string path;
  // The call carries a complete Sidecar, not a set of changes.
  Sidecar sidecar;
};

struct GetRecentFiles {
  static constexpr std::string_view name = "get_recent_files";
  static constexpr std::string_view doc = "Get recently opened files for the Library view.";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = std::vector<LibraryEntry>;
  static constexpr auto arguments() {
    return std::tuple{argument("limit", &GetRecentFiles::limit)};
  }
  // Unsigned, so it cannot hold a negative limit; the body passes it to recent_records unchanged.
  std::uint32_t limit = 0;
};

// Has no limit: the answer holds every pinned record, in the store's own order.
struct GetPinnedFiles {
  static constexpr std::string_view name = "get_pinned_files";
  static constexpr std::string_view doc = "Get pinned files for the Library view.";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = std::vector<LibraryEntry>;
};

// The caller does not send the wanted state, so repeating a call flips the pin again.
struct TogglePin {
  static constexpr std::string_view name = "toggle_pin";
  static constexpr std::string_view doc = "Toggle pin state for a file.";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = bool;
  static constexpr auto arguments() { return std::tuple{argument("path", &TogglePin::path)}; }
  std::string path;
};

}  // namespace doroze::commands
