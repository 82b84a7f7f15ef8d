#include "feeds/support/word_score.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <unordered_map>

namespace doroze::testing {

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && u_isalnum(c)) {
      c = u_tolower(c);
      char encoded[4];
      int32_t n = 0;
      U8_APPEND_UNSAFE(encoded, n, c);
      current.append(encoded, static_cast<std::size_t>(n));
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string markdown_reading_text(std::string_view markdown) {
  std::string out;
  out.reserve(markdown.size());
  for (std::size_t i = 0; i < markdown.size();) {
    // "](" opens a link or image target, which runs to its balancing ")".
    if (markdown.compare(i, 2, "](") == 0) {
      out += ' ';
      int depth = 0;
      std::size_t j = i + 1;
      for (; j < markdown.size(); ++j) {
        if (markdown[j] == '(') ++depth;
        if (markdown[j] == ')' && --depth == 0) break;
        if (markdown[j] == '\n') break;
      }
      i = j + 1;
      continue;
    }
    if (markdown.compare(i, 5, "<http") == 0) {
      const std::size_t close = markdown.find('>', i);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    out += markdown[i++];
  }
  return out;
}

WordScore score_words(std::string_view extracted, std::string_view marked) {
  const std::vector<std::string> ours = words_of(extracted), theirs = words_of(marked);
  std::unordered_map<std::string, long> counts;
  for (const auto& w : theirs) ++counts[w];
  std::size_t common = 0;
  for (const auto& w : ours) {
    auto it = counts.find(w);
    if (it != counts.end() && it->second > 0) {
      --it->second;
      ++common;
    }
  }
  WordScore score;
  score.extracted_words = ours.size();
  score.marked_words = theirs.size();
  if (!ours.empty()) score.precision = static_cast<double>(common) / ours.size();
  if (!theirs.empty()) score.recall = static_cast<double>(common) / theirs.size();
  if (score.precision + score.recall > 0)
    score.f1 = 2 * score.precision * score.recall / (score.precision + score.recall);
  return score;
}

}  // namespace doroze::testing
