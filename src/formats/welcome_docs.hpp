#pragma once
// The two documents the program writes into the default library folder when they are missing.

#include <string>
#include <string_view>

namespace doroze {

inline constexpr std::string_view kWelcomeFileName = "Welcome to Doroze.md";
inline constexpr std::string_view kHelpFileName = "Doroze Help Guide.md";

// UTF-8 Markdown, every line ending in CR LF (the last one too).
const std::string& welcome_document_text();
const std::string& help_guide_text();

}  // namespace doroze

#include <filesystem>

#include "support/result.hpp"

namespace doroze {

// Creates `path` holding `bytes` only when nothing (file, folder or symlink) has that name.
// The name appears with its whole content at once, so a reader never sees a half-written
// document and two callers never both write it. Answers whether this call wrote it; the error
// is the system's description.
Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace doroze
