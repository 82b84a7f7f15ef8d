// The JSON text writer behind the codec's text forms: a record is written straight from its
// table, without building a tree first, so a large store file costs little more than its text.
// It writes exactly the bytes of the JSON library's own serializer (members in order, its
// escaping with non-ASCII kept as UTF-8, its two-space layout); the values whose form is subtle
// are handed to the library itself: floating-point numbers and strings that are not valid UTF-8
// (which it repairs with U+FFFD).

#include <charconv>
#include <string>

#include "support/json.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

template <class N>
void append_integer(std::string& out, N n) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, end);
}

}  // namespace

void JsonTextWriter::null() {
  before_value();
  out_ += "null";
}

void JsonTextWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonTextWriter::integer(std::int64_t value) {
  before_value();
  append_integer(out_, value);
}

void JsonTextWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  append_integer(out_, value);
}

void JsonTextWriter::floating(double value) {
  before_value();
  out_ += Json(value).dump();
}

void JsonTextWriter::string(std::string_view text) {
  before_value();
  escaped(text);
}

void JsonTextWriter::begin_object(std::size_t /*members*/) {
  before_value();
  out_ += '{';
  empty_.push_back(1);
}

void JsonTextWriter::key(std::string_view key) {
  if (empty_.back() == 0) out_ += ',';
  empty_.back() = 0;
  newline(empty_.size());
  escaped(key);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void JsonTextWriter::end_object() {
  const bool empty = empty_.back() != 0;
  empty_.pop_back();
  if (!empty) newline(empty_.size());
  out_ += '}';
}

void JsonTextWriter::begin_array(std::size_t /*elements*/) {
  before_value();
  out_ += '[';
  empty_.push_back(1);
}

void JsonTextWriter::end_array() {
  const bool empty = empty_.back() != 0;
  empty_.pop_back();
  if (!empty) newline(empty_.size());
  out_ += ']';
}

// A member's value follows its key; an element of an array is separated from the one before.
void JsonTextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (empty_.back() == 0) out_ += ',';
  empty_.back() = 0;
  newline(empty_.size());
}

void JsonTextWriter::newline(std::size_t depth) {
  if (!pretty_) return;
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

void JsonTextWriter::escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t start = out_.size();
  out_ += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  unsigned char seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    seen |= c;
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out_.append(escape, sizeof escape);
      }
    }
  }
  out_.append(text, run, text.size() - run);
  out_ += '"';
  // Only a text with a byte above ASCII can be invalid UTF-8; such a text is written again the
  // library's way, with each invalid sequence replaced.
  Utf8Fault fault;
  if ((seen & 0x80) != 0 && find_utf8_fault(text, fault)) {
    out_.resize(start);
    out_ += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace doroze
