#pragma once
// File-system names on their way to the page. The page knows only text: a name whose bytes are
// not UTF-8 could reach it only with its bad bytes replaced, and then it would read as another
// name (perhaps a real file's, which it would then open, pin and annotate instead) or as one
// that names nothing. Such a name is left out wherever names are listed, never shown as
// another.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace doroze {

// Whether a name or path can travel to the page as it stands: valid UTF-8, and no NUL.
bool name_can_travel(std::string_view name);

// The name for a log line: its valid characters as they are, every other byte as "\xNN".
std::string escaped_name(std::string_view name);

// The path's text when it can travel; none otherwise.
std::optional<std::string> travelling_path(const std::filesystem::path& path);

}  // namespace doroze
