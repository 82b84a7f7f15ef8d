#include <cstring>
#include <optional>

#include "formats/format_error.hpp"
#include "formats/parsers.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// Data rows kept after the header; reading stops at the first record beyond.
constexpr std::size_t kMaxRows = 5000;
// A file of rows left out is counted to its end when it is no longer than this, so the viewer
// can say how many rows it holds; a longer one is read no further than the answer needs.
constexpr std::size_t kCountedFileBytes = 4u << 20;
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
  bool next(TextList& record) {
    record.clear();
    cut_ = false;
    while (p_ < end_ && (*p_ == '\r' || *p_ == '\n')) ++p_;
    if (p_ == end_) return false;
    for (;;) {
      const bool more = read_field(record.begin_item());
      record.end_item();
      if (!more) break;
    }
    return true;
  }

  // Whether the last record read ran to the end of the input instead of to a record
  // terminator: more input could still add to it.
  bool cut() const { return cut_; }

  // Whether another record follows: any byte but a record terminator begins one.
  bool more() {
    while (p_ < end_ && is_terminator(*p_)) ++p_;
    return p_ < end_;
  }

 private:
  static bool is_terminator(char c) { return c == '\r' || c == '\n'; }

  // Appends one field to `field`; true when a delimiter follows (another field of the record
  // comes).
  bool read_field(std::string& field) {
    if (p_ < end_ && *p_ == '"') {
      ++p_;
      // Quoted part: runs to the closing quote; "" stands for one quote.
      for (;;) {
        const void* quote = std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_));
        if (quote == nullptr) {
          field.append(p_, end_);
          p_ = end_;
          cut_ = true;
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
    if (p_ == end_) {
      cut_ = true;
      return false;
    }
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
  bool cut_ = false;
};

// Whether the first lines that choose the delimiter all lie in `start`.
bool holds_sample(std::string_view start) {
  std::size_t from = 0;
  for (std::size_t n = 0; n < kSampleLines; ++n) {
    from = start.find('\n', from);
    if (from == std::string_view::npos) return false;
    ++from;
  }
  return true;
}

// The answer for `text` (valid UTF-8, as read). When `complete` is false, `text` is only the
// start of the file: the answer is given only when no later byte could change it, else nullopt;
// rows settled that wait only to be counted (the file may end before kCountedFileBytes) are
// given with `waits_to_count` set.
std::optional<CsvContent> read_csv(std::string_view text, std::string_view path, bool complete,
                                   bool* waits_to_count = nullptr) {
  const auto extension = text::extension(path);
  const bool tsv = extension && *extension == "tsv";
  if (!complete && !tsv && !holds_sample(text)) return std::nullopt;
  const char delimiter = tsv ? '\t' : sniff_delimiter(text);

  // A byte-order mark at the very start is not part of the first header.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  CsvContent csv;
  CsvReader reader(text, delimiter);
  reader.next(csv.headers);
  TextList record;
  while (csv.rows.size() < kMaxRows && reader.next(record)) csv.rows.push_back(std::move(record));
  if (!complete && (csv.rows.size() < kMaxRows || reader.cut())) return std::nullopt;
  csv.row_count = static_cast<std::uint32_t>(csv.rows.size());
  csv.column_count = static_cast<std::uint32_t>(csv.headers.size());
  if (csv.rows.size() == kMaxRows) {
    // A start that ends in terminators may yet go on with a record.
    csv.rows_left_out = reader.more();
    if (!complete && !csv.rows_left_out) return std::nullopt;
    // The start of a short file is not settled until its end, where its rows are counted.
    const bool counted = text.size() <= kCountedFileBytes;
    if (!complete && counted) {
      if (waits_to_count == nullptr) return std::nullopt;
      *waits_to_count = true;
      return csv;
    }
    if (counted && csv.rows_left_out) {
      std::uint32_t rows = csv.row_count;
      while (reader.next(record)) ++rows;
      csv.file_row_count = rows;
    }
  }
  return csv;
}

// Keeps the start of the file until the answer read from it is settled, trying again each time
// the start has doubled (rows past the cap are counted once the file ends, unless it runs past
// kCountedFileBytes), and then asks for no more: the only fact the answer needs of the rest
// is that it is valid UTF-8, which the reader checks for the whole file. The pieces fed are
// checked again here, so a file changed since that check cannot bring invalid bytes into the
// answer.
class CsvPieceParse final : public PieceParse {
 public:
  explicit CsvPieceParse(std::string_view path) : path_(path) {}

  bool feed(std::string_view piece) override {
    if (!utf8_.feed(piece)) return false;
    start_.append(piece);
    if (uncounted_ && start_.size() > kCountedFileBytes) {
      settled_ = std::move(uncounted_);  // too long to count: the rows read are the answer
    } else if (!uncounted_ && start_.size() >= next_try_) {
      bool waits_to_count = false;
      auto answer = read_csv(start_, path_, false, &waits_to_count);
      next_try_ = 2 * start_.size();
      (waits_to_count ? uncounted_ : settled_) = std::move(answer);
    }
    if (!settled_) return true;
    std::string().swap(start_);
    return false;
  }

  Result<ParsedContent> finish() override {
    // A piece cut inside a character is fine once the answer is settled: the reader checked
    // the whole file.
    if (!utf8_.valid() || (!settled_ && !utf8_.finish())) {
      return encoding_error(describe_utf8_fault(utf8_.fault()));
    }
    if (!settled_) settled_ = read_csv(start_, path_, true);
    return ParsedContent{std::move(*settled_)};
  }

 private:
  static constexpr std::size_t kFirstTry = 64 * 1024;

  std::string path_;
  Utf8StreamValidator utf8_;
  std::string start_;  // the bytes read while the answer is not settled
  std::size_t next_try_ = kFirstTry;
  std::optional<CsvContent> settled_;
  std::optional<CsvContent> uncounted_;  // the answer but for the count of the file's rows
};

}  // namespace

Result<ParsedContent> parse_csv(std::string_view content, std::string_view path) {
  auto decoded = check_utf8(content);
  if (!decoded) return encoding_error(decoded.error());
  return ParsedContent{*read_csv(*decoded, path, true)};
}

std::unique_ptr<PieceParse> parse_csv_in_pieces(std::string_view path) {
  return std::make_unique<CsvPieceParse>(path);
}

}  // namespace doroze
