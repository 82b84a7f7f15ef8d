/*
 * Parses JSON text into a compact tree and writes such a tree back as indented text. A value is
 * one 64-bit word: a tag in the low three bits and, above it, a small value or an index into side
 * tables. Reader walks the text in a loop without recursion, stacks finished values in pending_,
 * and moves a container's children to the store when it closes. Strings without escapes stay views
 * of the source, so that text must outlive the Document. PrettyWriter then walks the finished tree
 * recursively.
 */
#include "formats/json_document.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

#include "support/ascii.hpp"
#include "support/hex.hpp"
#include "support/huge_pages.hpp"
#include "support/json_scan.hpp"
#include "support/json_text.hpp"
#include "support/utf8.hpp"

namespace doroze::jsondoc {

namespace {

// The word's low three bits say what it holds.
enum Tag : Word { kNull, kFalse, kTrue, kSmallInt, kNumber, kString, kArray, kObject };
// Kept in the two bits above the tag of a kNumber word, with the index into numbers_ above them,
// which is why readers shift by 5.
enum NumberType : Word { kU64, kI64, kDouble };

// A string word is full: 3 tag bits, 1 bit for arena or source, 32 bits of offset and 28 of length
// make 64.
constexpr int kStringOffsetBits = 32;
constexpr Word kMaxInlineLength = (Word{1} << 28) - 1;  // this length marks a long string
// A payload has 61 bits, so a signed one runs from -2^60 to 2^60 - 1.
constexpr std::int64_t kSmallIntLimit = std::int64_t{1} << 60;

Tag tag_of(Word w) { return static_cast<Tag>(w & 7); }
// The shift drops the payload's top three bits. For a small negative integer these are copies of
// the sign, so nothing is lost.
Word make(Tag tag, Word payload) { return tag | (payload << 3); }

}  // namespace

Document::Kind Document::kind(Word value) const {
  switch (tag_of(value)) {
    case kNull:
      return Kind::Null;
    case kFalse:
      return Kind::False;
    case kTrue:
      return Kind::True;
    case kSmallInt:
      return Kind::Int;
    // Integers outside the small range live in numbers_, yet a signed one reports the same kind as
    // a small one. Callers need not know where it is stored.
    case kNumber: {
      const Word type = (value >> 3) & 3;
      return type == kU64 ? Kind::UInt : type == kI64 ? Kind::Int : Kind::Double;
    }
    case kString:
      return Kind::String;
    case kArray:
      return Kind::Array;
    case kObject:
      return Kind::Object;
  }
  // The eight tags cover every value of three bits, so this return only completes the function.
  return Kind::Null;
}

// The caller must have checked the kind: the index is taken from the word without looking at its
// tag or type.
std::uint64_t Document::uint_value(Word value) const { return numbers_[value >> 5]; }

std::int64_t Document::int_value(Word value) const {
  // The signed shift brings the sign back. 5 is stored as 5 * 8 + 3 = 43, and 43 >> 3 is 5 again.
  if (tag_of(value) == kSmallInt) return static_cast<std::int64_t>(value) >> 3;
  return static_cast<std::int64_t>(numbers_[value >> 5]);
}

double Document::double_value(Word value) const {
  double d = 0;
  // numbers_ holds the double's bit pattern, so it is copied back rather than converted.
  std::memcpy(&d, &numbers_[value >> 5], sizeof d);
  return d;
}

std::string_view Document::string_value(Word value) const {
  const bool in_arena = (value >> 3) & 1;
  const Word offset = (value >> 4) & ((Word{1} << kStringOffsetBits) - 1);
  const Word length = value >> 36;
  // For a long string the offset field is an index into long_strings_, and the record there says
  // which text it lies in; the word's own arena bit is not used.
  if (length == kMaxInlineLength) {
    const LongString& s = long_strings_[offset];
    return (s.in_arena ? std::string_view(arena_) : source_).substr(s.offset, s.length);
  }
  return (in_arena ? std::string_view(arena_) : source_).substr(offset, length);
}

// For an object this counts members, and each takes two words in the store, key then value.
std::size_t Document::count(Word container) const { return containers_[container >> 3].count; }
std::size_t Document::first(Word container) const { return containers_[container >> 3].first; }

std::uint32_t Document::depth(Word value) const {
  const Tag tag = tag_of(value);
  // An empty container has depth 1 and `[[1]]` has depth 2.
  return tag == kArray || tag == kObject ? containers_[value >> 3].depth : 0;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

// Serves one parse, as run() gives the Document away. The parse functions move p_ past what they
// read; on failure they return false with fault_ and fault_at_ set, and run() makes the error text
// from these.
class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
    doc_->source_ = text;
    // Decoded strings never outgrow the text, so the arena never moves; pages of the
    // reservation that are not written are never touched.
    doc_->arena_.reserve(text.size());
  }

  Result<std::unique_ptr<Document>> run();

 private:
  struct Frame {
    bool object;
    // The index in pending_ where this container's children begin.
    std::size_t pending_start;
  };

  // Positions are not tracked while parsing. Only a failure pays for the scan that finds its line
  // and column.
  Err error(const char* what, const char* at) const;
  void skip_space() {
    while (p_ < end_ && is_space(*p_)) ++p_;
  }
  bool parse_string(Word& out);
  bool parse_number(Word& out);
  bool parse_literal(const char* word, std::size_t n, Tag tag, Word& out);
  Word string_word(bool in_arena, std::size_t offset, std::size_t length);
  Word number_word(NumberType type, Word bits) {
    doc_->numbers_.push_back(bits);
    return make(kNumber, type | ((doc_->numbers_.size() - 1) << 2));
  }
  Word container_word(Tag tag, std::size_t first, std::size_t count, std::uint32_t depth) {
    doc_->containers_.push_back({first, static_cast<std::uint32_t>(count), depth});
    return make(tag, doc_->containers_.size() - 1);
  }
  void close_array(const Frame& frame);
  void close_object(const Frame& frame);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::unique_ptr<Document> doc_ = std::make_unique<Document>();
  // Finished values whose container is still open, in the order read. Inside an object, keys and
  // values alternate.
  std::vector<Word> pending_;
  // A member so that its memory is reused from one unsorted object to the next.
  std::vector<std::uint32_t> order_;
  const char* fault_ = nullptr;
  const char* fault_at_ = nullptr;
};

Err Reader::error(const char* what, const char* at) const {
  std::size_t line = 1;
  const char* line_start = begin_;
  for (const char* q = begin_; q < at; ++q) {
    if (*q == '\n') {
      ++line;
      line_start = q + 1;
    }
  }
  std::size_t column = 1;
  for (const char* q = line_start; q < at; ++q) {
    // Continuation bytes do not count, so the column is in characters: a two-byte letter moves it
    // by one.
    if (!is_utf8_continuation(*q)) ++column;
  }
  return fail(std::string(what) + " at line " + std::to_string(line) + " column " +
              std::to_string(column));
}

Word Reader::string_word(bool in_arena, std::size_t offset, std::size_t length) {
  // A short string also takes the long form when it starts at 4 GiB or later. The length test is
  // strict because kMaxInlineLength itself is the marker.
  if (offset < (std::size_t{1} << kStringOffsetBits) && length < kMaxInlineLength) {
    return make(kString, Word{in_arena} | (Word{offset} << 1) | (Word{length} << 33));
  }
  doc_->long_strings_.push_back({in_arena, offset, length});
  return make(kString, ((doc_->long_strings_.size() - 1) << 1) | (kMaxInlineLength << 33));
}

bool Reader::parse_literal(const char* word, std::size_t n, Tag tag, Word& out) {
  // The length is tested first, so the comparison cannot read past the end.
  if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) {
    fault_ = "expected a value";
    fault_at_ = p_;
    return false;
  }
  p_ += n;
  out = make(tag, 0);
  return true;
}

bool Reader::parse_string(Word& out) {
  ++p_;  // opening quote
  std::size_t run = plain_run(p_, end_);
  if (p_ + run < end_ && p_[run] == '"') {
    // No escapes: the string is a view of the source text.
    out = string_word(false, static_cast<std::size_t>(p_ - begin_), run);
    p_ += run + 1;
    return true;
  }
  // Find where the string ends; escapes only shrink its text, so that
  // extent bounds the decoded size.
  const char* q = p_ + run;
  while (q < end_ && *q != '"') {
    if (*q == '\\') {
      // A backslash is stepped over together with the character after it, so an escaped quote does
      // not end the search.
      q = end_ - q > 2 ? q + 2 : end_;
    } else if (static_cast<unsigned char>(*q) < 0x20) {
      // The decoding loop below stops at the same character and reports it.
      break;
    } else {
      ++q;
    }
    q += plain_run(q, end_);
  }
  std::string& arena = doc_->arena_;
  const std::size_t arena_start = arena.size();
  // Grows to the upper bound now and is cut to the true size at the end. The capacity reserved by
  // the constructor covers this, so `dest` and the views into the arena stay valid.
  arena.resize(arena_start + static_cast<std::size_t>(q - p_));
  char* const dest = arena.data() + arena_start;
  char* w = dest;
  // At the top of each pass, `run` bytes from p_ can be copied as they are. What follows them is
  // the closing quote, an escape or a fault.
  for (;;) {
    std::memcpy(w, p_, run);
    w += run;
    p_ += run;
    if (p_ == end_) {
      fault_ = "end of input inside a string";
      fault_at_ = p_;
      return false;
    }
    const char c = *p_;
    if (c == '"') {
      ++p_;
      break;
    }
    if (c != '\\') {
      fault_ = "control character in a string";
      fault_at_ = p_;
      return false;
    }
    // Kept so that a fault points at the backslash and not at the character where reading stopped.
    const char* const escape = p_;
    if (++p_ == end_) {
      fault_ = "end of input inside a string";
      fault_at_ = p_;
      return false;
    }
    switch (*p_++) {
      case '"':
        *w++ = '"';
        break;
      case '\\':
        *w++ = '\\';
        break;
      case '/':
        *w++ = '/';
        break;
      case 'b':
        *w++ = '\b';
        break;
      case 'f':
        *w++ = '\f';
        break;
      case 'n':
        *w++ = '\n';
        break;
      case 'r':
        *w++ = '\r';
        break;
      case 't':
        *w++ = '\t';
        break;
      case 'u': {
        auto read_hex4 = [&](std::uint32_t& v) {
          // p_ moves only when all four digits are good, and a fault position below relies on
          // that.
          if (end_ - p_ < 4) return false;
          v = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = hex_digit_value(p_[k]);
            if (h < 0) return false;
            v = (v << 4) | static_cast<std::uint32_t>(h);
          }
          p_ += 4;
          return true;
        };
        std::uint32_t cp = 0;
        if (!read_hex4(cp)) {
          fault_ = "invalid \\u escape";
          fault_at_ = escape;
          return false;
        }
        // A low surrogate is valid only as the second half of a pair, which the next branch
        // consumes.
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
          fault_ = "unpaired surrogate in a \\u escape";
          fault_at_ = escape;
          return false;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
            fault_ = "unpaired surrogate in a \\u escape";
            fault_at_ = escape;
            return false;
          }
          p_ += 2;
          if (!read_hex4(low)) {
            fault_ = "invalid \\u escape";
            fault_at_ = p_ - 2;
            return false;
          }
          if (low < 0xDC00 || low > 0xDFFF) {
            fault_ = "unpaired surrogate in a \\u escape";
            fault_at_ = escape;
            return false;
          }
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        w = encode_utf8(static_cast<char32_t>(cp), w);
        break;
      }
      default:
        fault_ = "invalid escape";
        fault_at_ = escape;
        return false;
    }
    run = plain_run(p_, end_);
  }
  const auto length = static_cast<std::size_t>(w - dest);
  // Gives back the bytes the escapes saved, so the next decoded string starts right after this
  // one.
  arena.resize(arena_start + length);
  out = string_word(true, arena_start, length);
  return true;
}

bool Reader::parse_number(Word& out) {
  const char* const start = p_;
  // run() comes here only on a minus sign or a digit, so p_ is not at the end.
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_ || !is_ascii_digit(*p_)) {
    fault_ = "invalid number";
    fault_at_ = start;
    return false;
  }
  std::uint64_t magnitude = 0;
  bool overflow = false;
  const char* const int_start = p_;
  // A leading zero ends the integer part. In "012" the number is 0, and run() then reports the 1.
  if (*p_ == '0') {
    ++p_;
  } else {
    while (p_ < end_ && is_ascii_digit(*p_)) {
      const auto digit = static_cast<std::uint64_t>(*p_ - '0');
      // Tested before the multiplication, while the value is still exact. At 1844674407370955161 a
      // further 5 gives the largest 64-bit value and passes, while a 6 overflows. The wrapped
      // magnitude is not used after that.
      if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
      magnitude = magnitude * 10 + digit;
      ++p_;
    }
  }
  const char* const int_end = p_;
  bool is_float = false;
  if (p_ < end_ && *p_ == '.') {
    is_float = true;
    ++p_;
    if (p_ == end_ || !is_ascii_digit(*p_)) {
      fault_ = "invalid number";
      fault_at_ = start;
      return false;
    }
    while (p_ < end_ && is_ascii_digit(*p_)) ++p_;
  }
  const char* const mantissa_end = p_;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    // An exponent makes a double even of a whole number: 1e2 is 100.0.
    is_float = true;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !is_ascii_digit(*p_)) {
      fault_ = "invalid number";
      fault_at_ = start;
      return false;
    }
    while (p_ < end_ && is_ascii_digit(*p_)) ++p_;
  }
  // Integers that fit no 64-bit type skip this block and are read as doubles.
  if (!is_float && !overflow) {
    if (!negative) {
      out = magnitude < static_cast<std::uint64_t>(kSmallIntLimit) ? make(kSmallInt, magnitude)
                                                                   : number_word(kU64, magnitude);
      return true;
    }
    // Zero is left out because "-0" needs a double to keep its sign. The limit 2^63 is the
    // magnitude of the smallest signed integer.
    if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
      // The limit is included here, unlike for positive numbers, since the payload reaches down to
      // -2^60. Subtracting from zero in unsigned arithmetic gives the two's complement bits.
      out = magnitude <= static_cast<std::uint64_t>(kSmallIntLimit)
                ? make(kSmallInt, 0 - magnitude)
                : number_word(kI64, 0 - magnitude);
      return true;
    }
  }
  double value = 0;
  const auto parsed = std::from_chars(start, p_, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Out of range either way: find the decimal magnitude to tell a value
    // too large (an error) from one too small (it reads as zero).
    long long exponent = 0;
    const char* e = mantissa_end;
    if (e < p_) {
      ++e;
      const bool exp_negative = *e == '-';
      if (*e == '+' || *e == '-') ++e;
      // The cap keeps an exponent of many digits from overflowing while it is summed up.
      for (; e < p_; ++e) exponent = std::min(exponent * 10 + (*e - '0'), 1LL << 40);
      if (exp_negative) exponent = -exponent;
    }
    // The power of ten of the first digit that is not zero: 2 for "123.4" and -3 for "0.001". With
    // the written exponent added, its sign tells huge from tiny: 1e400 is an error, 1e-400 becomes
    // zero.
    long long scale = 0;
    const char* q = int_start;
    while (q < int_end && *q == '0') ++q;
    if (q < int_end) {
      scale = (int_end - q) - 1;
    } else if (int_end < mantissa_end) {
      const char* f = int_end + 1;
      while (f < mantissa_end && *f == '0') ++f;
      scale = -((f - (int_end + 1)) + 1);
    }
    if (scale + exponent > 0) {
      fault_ = "number out of range";
      fault_at_ = start;
      return false;
    }
    // A tiny negative number keeps its sign.
    value = negative ? -0.0 : 0.0;
  } else if (parsed.ec != std::errc() || parsed.ptr != p_) {
    fault_ = "invalid number";
    fault_at_ = start;
    return false;
  }
  Word bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  out = number_word(kDouble, bits);
  return true;
}

void Reader::close_array(const Frame& frame) {
  const std::size_t n = pending_.size() - frame.pending_start;
  std::uint32_t deepest = 0;
  for (std::size_t k = frame.pending_start; k < pending_.size(); ++k) {
    // Children close before their parent, so the depth of a nested container is already recorded.
    deepest = std::max(deepest, doc_->depth(pending_[k]));
  }
  // The children are copied out before pending_ shrinks. One word for the whole array then takes
  // their place, as a single value of the enclosing container.
  const std::size_t first = doc_->store_.append(pending_.data() + frame.pending_start, n);
  pending_.resize(frame.pending_start);
  pending_.push_back(container_word(kArray, first, n, deepest + 1));
}

void Reader::close_object(const Frame& frame) {
  // Points into pending_, so it holds only until the resize at the end. Member m has its key at 2m
  // and its value at 2m + 1.
  const Word* const members = pending_.data() + frame.pending_start;
  const std::size_t n = (pending_.size() - frame.pending_start) / 2;
  auto key = [&](std::size_t m) { return doc_->string_value(members[2 * m]); };
  bool sorted = true;
  // Strictly ascending: two equal keys count as unsorted, which sends duplicates to the branch
  // that drops them.
  for (std::size_t m = 1; m < n && sorted; ++m) sorted = key(m - 1) < key(m);

  std::uint32_t deepest = 0;
  // The unsorted branch appends its pairs one at a time, starting at this position.
  std::size_t first = doc_->store_.size();
  std::size_t kept = n;
  if (sorted) {
    for (std::size_t m = 0; m < n; ++m)
      deepest = std::max(deepest, doc_->depth(members[2 * m + 1]));
    first = doc_->store_.append(members, 2 * n);
  } else {
    // Stable order by key bytes; of equal keys the last one written wins.
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), 0U);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    kept = 0;
    for (std::size_t k = 0; k < n; ++k) {
      // The stable sort leaves equal keys in written order, so skipping all but the last of a
      // group keeps the latest. {"b":1,"a":2,"b":3} sorts to members 1, 0, 2; member 0 is skipped,
      // and a:2 and b:3 remain.
      if (k + 1 < n && key(order_[k]) == key(order_[k + 1])) continue;
      const Word* pair = members + 2 * order_[k];
      // A dropped duplicate does not count towards the depth.
      deepest = std::max(deepest, doc_->depth(pair[1]));
      doc_->store_.append(pair, 2);
      ++kept;
    }
  }
  pending_.resize(frame.pending_start);
  pending_.push_back(container_word(kObject, first, kept, deepest + 1));
}

Result<std::unique_ptr<Document>> Reader::run() {
  std::vector<Frame> frames;
  frames.reserve(kMaxNesting);

  // Reads `"key" :` inside an object; the next token is then its value.
  auto read_key = [&]() -> bool {
    skip_space();
    if (p_ == end_ || *p_ != '"') {
      fault_ = p_ == end_ ? "end of input inside an object" : "expected a string key";
      fault_at_ = p_;
      return false;
    }
    Word key = 0;
    if (!parse_string(key)) return false;
    // Pushed just before its value, which keeps the alternation close_object relies on.
    pending_.push_back(key);
    skip_space();
    if (p_ == end_ || *p_ != ':') {
      fault_ = p_ == end_ ? "end of input inside an object" : "expected `:`";
      fault_at_ = p_;
      return false;
    }
    ++p_;
    return true;
  };

  // Each pass reads one scalar or opens one container. Opening a filled container starts the next
  // pass at once, for its first child.
  for (;;) {
    // A value is expected here.
    skip_space();
    if (p_ == end_) return error("expected a value", p_);
    bool closed_container = false;
    Word value = 0;
    bool ok = true;
    switch (*p_) {
      case '{':
      case '[': {
        // This limit also bounds the recursion of PrettyWriter over a parsed document.
        if (frames.size() == kMaxNesting) {
          return error("nesting deeper than 127 levels", p_);
        }
        const bool object = *p_ == '{';
        frames.push_back({object, pending_.size()});
        ++p_;
        skip_space();
        // An empty container has to close here, because the next pass would insist on a value.
        // That is also why `[1,]` fails.
        if (p_ < end_ && *p_ == (object ? '}' : ']')) {
          ++p_;
          const Frame frame = frames.back();
          frames.pop_back();
          object ? close_object(frame) : close_array(frame);
          closed_container = true;
        } else if (object) {
          if (!read_key()) return error(fault_, fault_at_);
          continue;
        } else {
          continue;
        }
        break;
      }
      case '"':
        ok = parse_string(value);
        break;
      case 't':
        ok = parse_literal("true", 4, kTrue, value);
        break;
      case 'f':
        ok = parse_literal("false", 5, kFalse, value);
        break;
      case 'n':
        ok = parse_literal("null", 4, kNull, value);
        break;
      default:
        if (*p_ == '-' || is_ascii_digit(*p_)) {
          ok = parse_number(value);
        } else {
          return error("expected a value", p_);
        }
    }
    if (!ok) return error(fault_, fault_at_);
    // close_array and close_object have already pushed the word of an empty container.
    if (!closed_container) pending_.push_back(value);

    // After a value: separators and closing brackets.
    for (;;) {
      skip_space();
      if (frames.empty()) {
        if (p_ != end_) return error("unexpected characters after the value", p_);
        // With no container open, the value just finished is the only one left in pending_.
        doc_->root_ = pending_.back();
        return std::move(doc_);
      }
      const Frame frame = frames.back();
      if (p_ == end_) {
        return error(
            frame.object ? "end of input inside an object" : "end of input inside an array", p_);
      }
      if (*p_ == ',') {
        ++p_;
        // An object needs a key after the comma, so `{"a":1,}` fails in read_key.
        if (frame.object && !read_key()) return error(fault_, fault_at_);
        break;
      }
      if (*p_ == (frame.object ? '}' : ']')) {
        ++p_;
        frames.pop_back();
        frame.object ? close_object(frame) : close_array(frame);
        // The closed container is itself a value, so what follows it is judged by the same rules.
        continue;
      }
      return error(frame.object ? "expected `,` or `}`" : "expected `,` or `]`", p_);
    }
  }
}

Result<std::unique_ptr<Document>> parse(std::string_view text) { return Reader(text).run(); }

// ---------------------------------------------------------------------------
// Writing

std::string format_double(double value) {
  // Zero compares equal to its negative, so the sign must be asked for separately.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[40];
  // Without a precision this gives the shortest digits that read back as the same double, 17 at
  // most. The value must be finite, because the digit loop below runs until it meets the `e`.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // buf holds [-]d[.ddd]e(+|-)xx: gather the digits and the exponent.
  const char* q = buf;
  std::string out;
  if (*q == '-') {
    out.push_back('-');
    ++q;
  }
  char digits[20];
  int length = 0;
  for (; *q != 'e'; ++q) {
    if (*q != '.') digits[length++] = *q;
  }
  ++q;
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so the plus is skipped.
  std::from_chars(*q == '+' ? q + 1 : q, r.ptr, exponent);
  const int kk = exponent + 1;  // 10^(kk-1) <= |value| < 10^kk
  const int k = kk - length;
  // Whole numbers: 1200 has the digits "12" and kk = 4, so k = 2 zeros and ".0" follow. The ".0"
  // keeps it recognisable as a double.
  if (k >= 0 && kk <= 16) {
    out.append(digits, static_cast<std::size_t>(length));
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    // The point falls among the digits: 12.5 has "125" and kk = 2.
    out.append(digits, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits + kk, static_cast<std::size_t>(length - kk));
  } else if (kk > -5 && kk <= 0) {
    // Small fractions: 0.00012 has "12" and kk = -3, so three zeros follow the point.
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, static_cast<std::size_t>(length));
  } else {
    // Very large or small values keep the exponent, written without a plus: 1e16 has kk = 17.
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(length - 1));
    }
    out.push_back('e');
    out.append(std::to_string(kk - 1));
  }
  return out;
}

namespace {

// Two passes over the tree: the first sizes the text exactly, the second writes it, so the
// result is allocated once.
class PrettyWriter {
 public:
  explicit PrettyWriter(const Document& doc) : doc_(doc) {}

  std::string run() {
    std::string buffer;
    buffer.reserve(answer_room(measure(doc_.root(), 0)));  // the viewer's answer is written here
    prefer_huge_pages(buffer);
    TextWriter<Pretty> out(std::move(buffer));
    write(out, doc_.root());
    return out.take();
  }

 private:
  using Kind = Document::Kind;

  std::size_t scalar_size(Word w) {
    // The longest integer takes 20 characters, a full unsigned one or a negative one with its
    // sign.
    char buf[24];
    switch (doc_.kind(w)) {
      case Kind::Null:
        return 4;
      case Kind::True:
        return 4;
      case Kind::False:
        return 5;
      case Kind::UInt:
        return static_cast<std::size_t>(std::to_chars(buf, buf + 24, doc_.uint_value(w)).ptr - buf);
      case Kind::Int:
        return static_cast<std::size_t>(std::to_chars(buf, buf + 24, doc_.int_value(w)).ptr - buf);
      case Kind::Double:
        // write() formats the number again with the same function, so both passes agree on its
        // length.
        return format_double(doc_.double_value(w)).size();
      case Kind::String:
        return json_string_size(doc_.string_value(w));
      case Kind::Array:
      case Kind::Object:
        break;
    }
    return 0;
  }

  // Must follow the layout that write() produces, or the reservation no longer fits. `[1,2]` at
  // level 0 takes 3 for brackets and last line feed, 4 for each element and 1 for the comma, 12 in
  // all.
  std::size_t measure(Word w, std::size_t level) {
    const Kind kind = doc_.kind(w);
    if (kind != Kind::Array && kind != Kind::Object) return scalar_size(w);
    const std::size_t count = doc_.count(w);
    // Written as the bare pair of brackets, with no line feed.
    if (count == 0) return 2;
    const bool object = kind == Kind::Object;
    const std::size_t first = doc_.first(w);
    const std::size_t indent = 2 * (level + 1);
    // brackets, final line feed and closing indentation
    std::size_t size = 2 + 1 + 2 * level;
    for (std::size_t k = 0; k < count; ++k) {
      size += 1 + indent;  // line feed and indentation
      if (object) {
        // The 2 stands for the colon and the space after the key.
        size += json_string_size(doc_.string_value(doc_.word(first + 2 * k))) + 2;
        size += measure(doc_.word(first + 2 * k + 1), level + 1);
      } else {
        size += measure(doc_.word(first + k), level + 1);
      }
      if (k + 1 < count) size += 1;
    }
    return size;
  }

  void write(TextWriter<Pretty>& out, Word value) {
    const Kind kind = doc_.kind(value);
    switch (kind) {
      case Kind::Null:
        return out.null();
      case Kind::True:
        return out.boolean(true);
      case Kind::False:
        return out.boolean(false);
      case Kind::UInt:
        return out.unsigned_integer(doc_.uint_value(value));
      case Kind::Int:
        return out.integer(doc_.int_value(value));
      case Kind::Double:
        return out.number_text(format_double(doc_.double_value(value)));
      case Kind::String:
        return out.string(doc_.string_value(value));
      case Kind::Array:
      case Kind::Object:
        break;
    }
    const std::size_t count = doc_.count(value);
    const std::size_t first = doc_.first(value);
    if (kind == Kind::Array) {
      out.begin_array(count);
      for (std::size_t k = 0; k < count; ++k) write(out, doc_.word(first + k));
      out.end_array();
      return;
    }
    out.begin_object(count);
    for (std::size_t k = 0; k < count; ++k) {
      // Members come out in the byte order of their keys, as close_object stored them, not in the
      // order of the source text.
      out.key(doc_.string_value(doc_.word(first + 2 * k)));
      write(out, doc_.word(first + 2 * k + 1));
    }
    out.end_object();
  }

  const Document& doc_;
};

}  // namespace

std::string write_pretty(const Document& doc) { return PrettyWriter(doc).run(); }

}  // namespace doroze::jsondoc
