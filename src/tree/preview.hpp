#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace doroze {

inline constexpr std::size_t kPreviewChars = 200;

// Collects the first kPreviewChars scalar values of a byte stream.
class PreviewPrefix {
 public:
  void feed(std::string_view bytes);
  bool complete() const { return complete_; }
  const std::string& bytes() const { return prefix_; }

 private:
  std::string prefix_;
  std::size_t chars_ = 0;
  bool complete_ = false;
};

// Turns the first characters of a document into its short preview text:
// lines split at "\n" (CR LF counts as one break), leading "#" removed, then
// trimmed of Unicode white space. `prefix` must be valid UTF-8.
std::string preview_from_prefix(std::string_view prefix);

}  // namespace doroze
