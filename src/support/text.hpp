#pragma once

// Text helpers shared by the readers of documents and pages: line splitting, file names and
// extensions, Unicode case mapping. UTF-8 checks (utf8.hpp), trimming (trim.hpp) and the
// ASCII rules (ascii.hpp) have their own headers.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace doroze::text {

// Splits at LF; a CR right before the LF goes with it; an LF at the very
// end does not begin a further, empty line; an empty text has no lines.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  // The next line, or nullopt at the end.
  std::optional<std::string_view> next();
  // The next line as it stands in the text: without its LF, but with a CR before the LF.
  std::optional<std::string_view> next_as_written();
  // What has not been handed out yet; at the end, the empty view at the end of the text (so
  // where the next line starts is always `rest().data()`).
  std::string_view rest() const { return rest_; }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// The number of LF characters, plus one when the text is not empty and
// does not end with LF.
std::size_t count_lines(std::string_view text);

// The file name of a path: its last component, with "/" and "\" both
// separating and trailing separators and "." components skipped; nullopt
// for an empty path, a bare root, or one that ends in "..".
std::optional<std::string_view> file_name(std::string_view path);

// The text after the last "." of the file name, as written (not lower-
// cased); nullopt when the name has no ".", its only "." is its first
// character, or it is "..". A name that ends in "." has the empty extension.
std::optional<std::string_view> extension(std::string_view path);

// Full Unicode lower-case mapping (locale-independent). `text` must be
// valid UTF-8.
std::string to_lower(std::string_view text);

// Full Unicode upper-case mapping (locale-independent). `text` must be
// valid UTF-8.
std::string to_upper(std::string_view text);

}  // namespace doroze::text
