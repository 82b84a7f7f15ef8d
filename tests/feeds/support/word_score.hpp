#pragma once
// How closely an extracted article's words match the text a person marked as the article: the
// words of each (runs of Unicode letters and digits, lower-cased) counted as bags, and the
// precision, recall and F1 of the extracted bag against the marked one.

#include <string>
#include <string_view>
#include <vector>

namespace doroze::testing {

struct WordScore {
  double precision = 0, recall = 0, f1 = 0;
  std::size_t extracted_words = 0, marked_words = 0;
};

std::vector<std::string> words_of(std::string_view text);

// The text a reader sees of a Markdown article: link and image targets and autolinks left out.
std::string markdown_reading_text(std::string_view markdown);

WordScore score_words(std::string_view extracted, std::string_view marked);

}  // namespace doroze::testing
