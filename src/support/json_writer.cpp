// The JSON text writer behind `to_pretty`, `to_compact` and the codec's text forms. It writes
// exactly the bytes of the JSON library's own serializer (members in order, its escaping with
// non-ASCII kept as UTF-8, its two-space layout) at several times its speed, so that a large
// store file or answer costs little more than copying its text. The values whose form is subtle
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

// A tree, value by value.
void walk(const Json& v, JsonTextWriter& out) {
  switch (v.type()) {
    case Json::value_t::object:
      out.begin_object(v.size());
      for (auto it = v.begin(); it != v.end(); ++it) {
        out.key(it.key());
        walk(it.value(), out);
      }
      out.end_object();
      break;
    case Json::value_t::array:
      out.begin_array(v.size());
      for (const Json& element : v) walk(element, out);
      out.end_array();
      break;
    case Json::value_t::string:
      out.string(v.get_ref<const std::string&>());
      break;
    case Json::value_t::boolean:
      out.boolean(v.get<bool>());
      break;
    case Json::value_t::number_integer:
      out.integer(v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out.unsigned_integer(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      out.floating(v.get<double>());
      break;
    default:  // null; binary and discarded values have no JSON text either
      out.null();
      break;
  }
}

std::string write(const Json& value, bool pretty) {
  JsonTextWriter out(pretty);
  walk(value, out);
  return out.take();
}

}  // namespace

std::string to_pretty(const Json& value) { return write(value, true); }

std::string to_compact(const Json& value) { return write(value, false); }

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
  empty_.push_back(true);
}

void JsonTextWriter::key(std::string_view key) {
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  newline(empty_.size());
  escaped(key);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void JsonTextWriter::end_object() {
  const bool empty = empty_.back();
  empty_.pop_back();
  if (!empty) newline(empty_.size());
  out_ += '}';
}

void JsonTextWriter::begin_array(std::size_t /*elements*/) {
  before_value();
  out_ += '[';
  empty_.push_back(true);
}

void JsonTextWriter::end_array() {
  const bool empty = empty_.back();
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
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  newline(empty_.size());
}

void JsonTextWriter::newline(std::size_t depth) {
  if (!pretty_) return;
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

void JsonTextWriter::escaped(std::string_view text) {
  Utf8Fault fault;
  if (find_utf8_fault(text, fault)) {
    out_ += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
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
}

}  // namespace doroze
