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
