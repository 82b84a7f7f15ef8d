#include <cstring>

#include "formats/format_error.hpp"
#include "formats/parsers.hpp"
#include "formats/text.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// Data rows kept after the header; reading stops at the first record beyond.
constexpr std::size_t kMaxRows = 5000;
constexpr std::size_t kSampleLines = 5;

// Of comma, TAB, semicolon and vertical bar, the one seen most often in the first lines (quoted
// text included); a tie goes to the earlier of the four.
char sniff_delimiter(std::string_view text) {
  text::Lines lines(text);
  std::size_t counts[4] = {0, 0, 0, 0};
  constexpr char kCandidates[4] = {',', '\t', ';', '|'};
  for (std::size_t n = 0; n < kSampleLines; ++n) {
    const auto line = lines.next();
    if (!line) break;
    for (const char c : *line) {
      for (int k = 0; k < 4; ++k) counts[k] += c == kCandidates[k];
    }
  }
  int best = 0;
  for (int k = 1; k < 4; ++k) {
    if (counts[k] > counts[best]) best = k;
  }
  return kCandidates[best];
}

// An RFC 4180 reader: records of any length, double-quote quoting with "" for a quote, no
// other escapes, no comments, no trimming; a record ends at CR, LF or CR LF and empty lines
// yield nothing. Text after a closing quote, and a quote inside an unquoted field, belong to
// the field.
class CsvReader {
 public:
  CsvReader(std::string_view text, char delimiter)
      : p_(text.data()), end_(p_ + text.size()), delimiter_(delimiter) {}

  // The next record, or false at the end of the input.
  bool next(std::vector<std::string>& record) {
    record.clear();
    while (p_ < end_ && (*p_ == '\r' || *p_ == '\n')) ++p_;
    if (p_ == end_) return false;
    for (;;) {
      std::string& field = record.emplace_back();
      const bool more = read_field(field);
      if (!more) break;
    }
    return true;
  }

 private:
  static bool is_terminator(char c) { return c == '\r' || c == '\n'; }

  // Reads one field; true when a delimiter follows (another field of the record comes).
  bool read_field(std::string& field) {
    if (p_ < end_ && *p_ == '"') {
      ++p_;
      // Quoted part: runs to the closing quote; "" stands for one quote.
      for (;;) {
        const void* quote = std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_));
        if (quote == nullptr) {
          field.append(p_, end_);
          p_ = end_;
          return false;
        }
        const char* q = static_cast<const char*>(quote);
        field.append(p_, q);
        p_ = q + 1;
        if (p_ < end_ && *p_ == '"') {
          field.push_back('"');
          ++p_;
          continue;
        }
        break;
      }
    }
    // Unquoted part (or what follows a closing quote).
    const char* start = p_;
    while (p_ < end_ && *p_ != delimiter_ && !is_terminator(*p_)) ++p_;
    field.append(start, p_);
    if (p_ == end_) return false;
    if (*p_ == delimiter_) {
      ++p_;
      return true;
    }
    // A record terminator: CR LF counts as one.
    if (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n') ++p_;
    ++p_;
    return false;
  }

  const char* p_;
  const char* end_;
  char delimiter_;
};

}  // namespace

Result<ParsedContent> parse_csv(std::string_view content, std::string_view path) {
  auto decoded = check_utf8(content);
  if (!decoded) return encoding_error(decoded.error());
  std::string_view text = *decoded;

  const auto extension = text::extension(path);
  const char delimiter = extension && *extension == "tsv" ? '\t' : sniff_delimiter(text);

  // A byte-order mark at the very start is not part of the first header.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  CsvContent csv;
  CsvReader reader(text, delimiter);
  reader.next(csv.headers);
  std::vector<std::string> record;
  while (csv.rows.size() < kMaxRows && reader.next(record)) csv.rows.push_back(std::move(record));
  csv.row_count = static_cast<std::uint32_t>(csv.rows.size());
  csv.column_count = static_cast<std::uint32_t>(csv.headers.size());
  return ParsedContent{std::move(csv)};
}

}  // namespace doroze
