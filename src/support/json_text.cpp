#include "support/json_text.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "support/hex.hpp"
#include "support/huge_pages.hpp"
#include "support/json_scan.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// Bytes an escape adds: one for the quote, the backslash and the five controls with a short
// form, five for the other controls ("\u001f").
constexpr std::array<std::uint8_t, 256> kExtra = [] {
  std::array<std::uint8_t, 256> extra{};
  for (int c = 0; c < 0x20; ++c) extra[c] = 5;
  for (const unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) extra[c] = 1;
  return extra;
}();

// Writes the escape of `c` at `out`; answers its length.
std::size_t write_escape(char* out, unsigned char c) {
  out[0] = '\\';
  switch (c) {
    case '"':
    case '\\':
      out[1] = static_cast<char>(c);
      return 2;
    case '\b':
      out[1] = 'b';
      return 2;
    case '\f':
      out[1] = 'f';
      return 2;
    case '\n':
      out[1] = 'n';
      return 2;
    case '\r':
      out[1] = 'r';
      return 2;
    case '\t':
      out[1] = 't';
      return 2;
    default:
      std::memcpy(out + 1, "u00", 3);
      out[4] = hex_digit(c >> 4);
      out[5] = hex_digit(c);
      return 6;
  }
}

struct StringScan {
  std::size_t extra = 0;  // bytes the escapes add
  bool non_ascii = false;
};

StringScan scan(std::string_view text) {
  StringScan s;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  unsigned high_any = 0;
  for (; i + kScanBlock <= n; i += kScanBlock) {
    unsigned high = 0;
    for (unsigned mask = escape_mask(p + i, high); mask != 0; mask &= mask - 1) {
      s.extra +=
          kExtra[static_cast<unsigned char>(p[i + static_cast<unsigned>(__builtin_ctz(mask))])];
    }
    high_any |= high;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    s.extra += kExtra[c];
    high_any |= c >> 7;
  }
  s.non_ascii = high_any != 0;
  return s;
}

// Writes the escaped form of `text` (valid UTF-8) at `out`; answers the end.
char* escape_forward(char* out, std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t run = 0;  // start of the bytes not yet written
  std::size_t i = 0;
  const auto escape_at = [&](std::size_t at) {
    std::memcpy(out, p + run, at - run);
    out += at - run;
    out += write_escape(out, static_cast<unsigned char>(p[at]));
    run = at + 1;
  };
  for (; i + kScanBlock <= n; i += kScanBlock) {
    unsigned high = 0;
    for (unsigned mask = escape_mask(p + i, high); mask != 0; mask &= mask - 1) {
      escape_at(i + static_cast<unsigned>(__builtin_ctz(mask)));
    }
  }
  for (; i < n; ++i) {
    if (kExtra[static_cast<unsigned char>(p[i])] != 0) escape_at(i);
  }
  std::memcpy(out, p + run, n - run);
  return out + (n - run);
}

// Escapes the `n` bytes at `data` so that they end at `end` (at or after data + n), working from
// the last byte to the first: every byte moves to or past its own place, so none is overwritten
// before it is read.
void escape_backward(char* data, std::size_t n, char* end) {
  std::size_t i = n;     // the bytes from i on are written
  std::size_t scan = n;  // the bytes from scan on are looked at
  const auto escape_at = [&](std::size_t at) {
    end -= i - (at + 1);
    std::memmove(end, data + at + 1, i - (at + 1));
    char sequence[6];
    const std::size_t length = write_escape(sequence, static_cast<unsigned char>(data[at]));
    end -= length;
    std::memcpy(end, sequence, length);
    i = at;
  };
  for (; scan >= kScanBlock; scan -= kScanBlock) {
    unsigned high = 0;
    for (unsigned mask = escape_mask(data + scan - kScanBlock, high); mask != 0;) {
      const unsigned k = 31u - static_cast<unsigned>(__builtin_clz(mask));
      mask &= ~(1u << k);
      escape_at(scan - kScanBlock + k);
    }
  }
  while (scan > 0) {
    --scan;
    if (kExtra[static_cast<unsigned char>(data[scan])] != 0) escape_at(scan);
  }
  std::memmove(end - i, data, i);
}

// The library's own text for a string that is not valid UTF-8 (its sequences replaced).
std::string library_string_text(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The string node holding the longest text.
Json* largest_string(Json& value) {
  if (value.is_string()) return &value;
  Json* best = nullptr;
  const auto consider = [&](Json& item) {
    Json* found = largest_string(item);
    if (found && (!best || found->get_ref<const std::string&>().size() >
                               best->get_ref<const std::string&>().size())) {
      best = found;
    }
  };
  if (value.is_array()) {
    for (Json& item : value.get_ref<Json::array_t&>()) consider(item);
  } else if (value.is_object()) {
    for (auto& member : value.get_ref<Json::object_t&>()) consider(member.second);
  }
  return best;
}

// Below this size a text is simply copied into the answer.
constexpr std::size_t kMoveThreshold = 64 * 1024;

// Below this size a string is escaped in one pass: scanning it first costs more than it saves.
constexpr std::size_t kShortString = 48;

// A short text in one pass: its bytes copied in runs between the escapes; only a text with a byte
// above ASCII is checked for UTF-8, and written again the library's way when it is not.
void append_short_json_string(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  unsigned char seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    seen |= c;
    if (kExtra[c] == 0) continue;
    out.append(text.data() + run, i - run);
    char sequence[6];
    out.append(sequence, write_escape(sequence, c));
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
  // The exact decoder: on a few bytes it costs less than the wide validator's start.
  Utf8Fault fault;
  if ((seen & 0x80) != 0 && find_utf8_fault(text, fault)) {
    out.resize(start);
    out += library_string_text(text);
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  if (text.size() < kShortString) {
    append_short_json_string(out, text);
    return;
  }
  const StringScan s = scan(text);
  if (s.non_ascii && !is_valid_utf8(text)) {
    out += library_string_text(text);
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + text.size() + s.extra + 2);
  char* w = out.data() + start;
  *w++ = '"';
  w = escape_forward(w, text);
  *w = '"';
}

std::string answer_text(std::string_view text) {
  std::string out;
  out.reserve(answer_room(text.size()));
  prefer_huge_pages(out);
  out.assign(text);
  return out;
}

namespace {

// The answer `rest` with `text` written as a JSON string at `hole`; in the text's own buffer when
// it has room.
std::string write_around(std::string rest, std::size_t hole, std::string text) {
  const StringScan s = scan(text);
  if (s.non_ascii && !is_valid_utf8(text)) {
    rest.insert(hole, library_string_text(text));
    return rest;
  }
  const std::size_t n = text.size();
  const std::size_t escaped = n + s.extra;
  const std::size_t total = rest.size() + escaped + 2;
  const std::size_t tail = rest.size() - hole;
  if (total > text.capacity()) {
    std::string out;
    out.reserve(total);
    prefer_huge_pages(out);
    out.resize(total);
    char* w = out.data();
    std::memcpy(w, rest.data(), hole);
    w += hole;
    *w++ = '"';
    w = escape_forward(w, text);
    *w++ = '"';
    std::memcpy(w, rest.data() + hole, tail);
    return out;
  }
  // In the text's own buffer: the part after the text, the text escaped from its end, then the
  // part before it over the bytes already moved.
  text.resize(total);
  char* d = text.data();
  std::memcpy(d + total - tail, rest.data() + hole, tail);
  d[total - tail - 1] = '"';
  escape_backward(d, n, d + hole + 1 + escaped);
  d[hole] = '"';
  std::memcpy(d, rest.data(), hole);
  return text;
}

// `T`, const when `J` is.
template <class J, class T>
using Like = std::conditional_t<std::is_const_v<J>, const T, T>;

// Writes the tree `value` value by value; the string node `moved` is handed over as an rvalue.
template <class Layout, class J>
void write_tree(J& value, TextWriter<Layout>& out, const Json* moved) {
  switch (value.type()) {
    case Json::value_t::null:
      out.null();
      return;
    case Json::value_t::boolean:
      out.boolean(value.template get<bool>());
      return;
    case Json::value_t::number_integer:
      out.integer(value.template get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out.unsigned_integer(value.template get<std::uint64_t>());
      return;
    case Json::value_t::string:
      if constexpr (!std::is_const_v<J>) {
        if (&value == moved) {
          out.string(std::move(value.template get_ref<std::string&>()));
          return;
        }
      }
      out.string(std::string_view(value.template get_ref<const std::string&>()));
      return;
    case Json::value_t::array: {
      auto& items = value.template get_ref<Like<J, Json::array_t>&>();
      out.begin_array(items.size());
      for (auto& item : items) write_tree(item, out, moved);
      out.end_array();
      return;
    }
    case Json::value_t::object: {
      auto& members = value.template get_ref<Like<J, Json::object_t>&>();
      out.begin_object(members.size());
      for (auto& [key, item] : members) {
        out.key(key);
        write_tree(item, out, moved);
      }
      out.end_object();
      return;
    }
    case Json::value_t::number_float:
      out.floating(value.template get<double>());
      return;
    default:  // binary, discarded: as the library writes them
      out.number_text(value.dump(-1, ' ', false, Json::error_handler_t::replace));
      return;
  }
}

}  // namespace

void append_compact(std::string& out, const Json& value) {
  TextWriter<Compact> writer(std::move(out));
  write_tree(value, writer, nullptr);
  out = writer.take();
}

std::string compact_consuming(Json&& value) {
  const Json* node = largest_string(value);
  if (node != nullptr && node->get_ref<const std::string&>().size() < kMoveThreshold) {
    node = nullptr;
  }
  TextWriter<Compact> writer;
  write_tree(value, writer, node);
  return writer.take();
}

std::size_t json_string_size(std::string_view text) {
  const StringScan s = scan(text);
  if (s.non_ascii && !is_valid_utf8(text)) return library_string_text(text).size();
  return text.size() + s.extra + 2;
}

// ---- TextWriter --------------------------------------------------------------------------------

namespace {

template <class N>
void append_number(std::string& out, N n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace

template <class Layout>
void TextWriter<Layout>::null() {
  before_value();
  out_ += "null";
}

template <class Layout>
void TextWriter<Layout>::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

template <class Layout>
void TextWriter<Layout>::integer(std::int64_t value) {
  before_value();
  append_number(out_, value);
}

template <class Layout>
void TextWriter<Layout>::unsigned_integer(std::uint64_t value) {
  before_value();
  append_number(out_, value);
}

template <class Layout>
void TextWriter<Layout>::floating(double value) {
  before_value();
  out_ += Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <class Layout>
void TextWriter<Layout>::number_text(std::string_view digits) {
  before_value();
  out_ += digits;
}

template <class Layout>
void TextWriter<Layout>::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

template <class Layout>
void TextWriter<Layout>::string(std::string&& text) {
  if (!std::is_same_v<Layout, Compact> || held_ || text.size() < kMoveThreshold) {
    string(std::string_view(text));
    return;
  }
  before_value();
  hole_ = out_.size();
  held_ = std::move(text);
}

template <class Layout>
void TextWriter<Layout>::begin_object(std::size_t) {
  before_value();
  out_ += '{';
  empty_.push_back(1);
}

template <class Layout>
void TextWriter<Layout>::key(std::string_view key) {
  if (empty_.back() == 0) out_ += ',';
  empty_.back() = 0;
  newline(empty_.size());
  append_json_string(out_, key);
  out_ += std::is_same_v<Layout, Pretty> ? ": " : ":";
  after_key_ = true;
}

template <class Layout>
void TextWriter<Layout>::end_object() {
  close_container();
  out_ += '}';
}

template <class Layout>
void TextWriter<Layout>::begin_array(std::size_t) {
  before_value();
  out_ += '[';
  empty_.push_back(1);
}

template <class Layout>
void TextWriter<Layout>::end_array() {
  close_container();
  out_ += ']';
}

// A member's value follows its key; an element of an array is separated from the one before.
template <class Layout>
void TextWriter<Layout>::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (empty_.back() == 0) out_ += ',';
  empty_.back() = 0;
  newline(empty_.size());
}

// An empty container closes on its own line; one with members on a line of its own.
template <class Layout>
void TextWriter<Layout>::close_container() {
  const bool empty = empty_.back() != 0;
  empty_.pop_back();
  if (!empty) newline(empty_.size());
}

template <class Layout>
void TextWriter<Layout>::newline(std::size_t depth) {
  if constexpr (std::is_same_v<Layout, Pretty>) {
    out_ += '\n';
    out_.append(2 * depth, ' ');
  }
}

template <class Layout>
std::string TextWriter<Layout>::take() {
  if (!held_) return std::move(out_);
  std::string text = std::move(*held_);
  held_.reset();
  return write_around(std::move(out_), hole_, std::move(text));
}

template class TextWriter<Pretty>;
template class TextWriter<Compact>;

}  // namespace doroze
