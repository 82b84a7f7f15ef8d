#include "formats/yaml_check.hpp"

#include <fmt/format.h>
#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace doroze::yaml {
namespace {

// Aliases share their anchor's node, so expansion costs nothing here; the limit keeps the
// value's expanded size in proportion to what the text actually holds.
constexpr std::uint64_t kRepetitionAllowance = 1'000'000;
constexpr std::uint64_t kRepetitionFactor = 100;
constexpr std::uint64_t kSizeCap = std::uint64_t{1} << 62;

enum class NodeKind : std::uint8_t { Scalar, Sequence, Mapping };

struct Node {
  NodeKind kind = NodeKind::Scalar;
  bool plain = false;  // a scalar written without quotes or block style
  bool hashed = false;
  std::uint16_t depth = 0;  // aliases expanded
  std::uint32_t first = 0;  // children; a mapping's alternate key and value
  std::uint32_t count = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint64_t size = 1;  // nodes, aliases expanded
  std::uint64_t hash = 0;
  std::string tag;
  std::string text;
  std::string canonical;  // a key's comparable form, once needed
};

std::string where(const yaml_mark_t& mark) {
  return fmt::format("line {} column {}", mark.line + 1, mark.column + 1);
}

// The libyaml parser over a text, with its events freed as they go.
class EventParser {
 public:
  explicit EventParser(std::string_view text) {
    ready_ = yaml_parser_initialize(&parser_) == 1;
    if (ready_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size());
    }
  }
  ~EventParser() {
    if (ready_) yaml_parser_delete(&parser_);
  }
  EventParser(const EventParser&) = delete;
  EventParser& operator=(const EventParser&) = delete;

  bool ready() const { return ready_; }
  bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) == 1; }

  std::string error() const {
    if (parser_.error == YAML_MEMORY_ERROR) return "out of memory";
    std::string out = parser_.problem != nullptr ? parser_.problem : "unknown error";
    if (parser_.error == YAML_READER_ERROR) {
      return fmt::format("{} at byte {}", out, parser_.problem_offset);
    }
    out += " at " + where(parser_.problem_mark);
    if (parser_.context != nullptr) {
      out += fmt::format(", {} at {}", parser_.context, where(parser_.context_mark));
    }
    return out;
  }

 private:
  yaml_parser_t parser_{};
  bool ready_ = false;
};

struct Event {
  yaml_event_t e{};
  ~Event() { yaml_event_delete(&e); }
};

bool is_digits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (const char c : s) {
    const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                               : (c >= '0' && c < static_cast<char>('0' + base));
    if (!ok) return false;
  }
  return true;
}

bool is_float_text(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!is_digits(s.substr(i), 10)) return false;
    return true;
  }
  return i == s.size();
}

// The comparable form of a plain scalar under the core schema: null, booleans, integers and
// floats by value, everything else as a string.
std::string resolve_plain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return "n";
  if (s == "true" || s == "True" || s == "TRUE") return "b1";
  if (s == "false" || s == "False" || s == "FALSE") return "b0";
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf" || s == "+.Inf" || s == "+.INF") {
    return "f+inf";
  }
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") return "f-inf";
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return "fnan";

  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  int base = 10;
  if (body.starts_with("0x")) {
    base = 16;
    body.remove_prefix(2);
  } else if (body.starts_with("0o")) {
    base = 8;
    body.remove_prefix(2);
  }
  if (is_digits(body, base)) {
    std::uint64_t magnitude = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), magnitude, base);
    if (r.ec == std::errc()) {
      if (magnitude == 0) return "i0";
      return std::string(negative ? "i-" : "i") + std::to_string(magnitude);
    }
  }
  if (is_float_text(s)) {
    std::string_view digits = s;
    if (digits[0] == '+') digits.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (r.ec == std::errc() || r.ec == std::errc::result_out_of_range) {
      char buf[40];
      const auto w = std::to_chars(buf, buf + sizeof buf, value);
      return "f" + std::string(buf, w.ptr);
    }
  }
  return "s" + std::string(s);
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

class ValueBuilder {
 public:
  Result<void> run(std::string_view text);

 private:
  struct Frame {
    std::uint32_t node;
    std::size_t pending_start;
    std::string anchor;
  };

  std::uint32_t new_node(NodeKind kind, const yaml_mark_t& mark, const yaml_char_t* tag) {
    Node& n = nodes_.emplace_back();
    n.kind = kind;
    n.line = static_cast<std::uint32_t>(mark.line + 1);
    n.column = static_cast<std::uint32_t>(mark.column + 1);
    if (tag != nullptr) n.tag = reinterpret_cast<const char*>(tag);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }
  // The root has no parent to record it.
  void add_child(std::uint32_t node) {
    if (!frames_.empty()) pending_.push_back(node);
  }
  void remember_anchor(const yaml_char_t* anchor, std::uint32_t node) {
    if (anchor != nullptr) anchors_[reinterpret_cast<const char*>(anchor)] = node;
  }
  Result<void> close_container();
  Result<void> check_keys(const Node& mapping);
  const std::string& canonical(Node& n);
  std::uint64_t hash(std::uint32_t index);
  bool equal(std::uint32_t a, std::uint32_t b);

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> children_;
  std::vector<std::uint32_t> pending_;
  std::vector<Frame> frames_;
  std::unordered_map<std::string, std::uint32_t> anchors_;
};

const std::string& ValueBuilder::canonical(Node& n) {
  if (n.canonical.empty()) {
    static constexpr std::string_view kCore = "tag:yaml.org,2002:";
    const std::string_view tag = n.tag;
    if (tag == "tag:yaml.org,2002:str" || tag == "!" || (tag.empty() && !n.plain)) {
      n.canonical = "s" + n.text;
    } else if (tag.empty() || (tag.starts_with(kCore) && tag != "tag:yaml.org,2002:binary")) {
      n.canonical = resolve_plain(n.text);
    } else {
      n.canonical = "t" + n.tag + '\0' + n.text;
    }
  }
  return n.canonical;
}

std::uint64_t ValueBuilder::hash(std::uint32_t index) {
  if (nodes_[index].hashed) return nodes_[index].hash;
  std::uint64_t h = std::hash<std::string>{}(nodes_[index].tag);
  switch (nodes_[index].kind) {
    case NodeKind::Scalar:
      h = mix(h, std::hash<std::string>{}(canonical(nodes_[index])));
      break;
    case NodeKind::Sequence:
      h = mix(h, 0x51);
      for (std::uint32_t k = 0; k < nodes_[index].count; ++k) {
        h = mix(h, hash(children_[nodes_[index].first + k]));
      }
      break;
    case NodeKind::Mapping: {
      // Member order does not matter to a mapping's identity.
      std::uint64_t sum = 0;
      for (std::uint32_t k = 0; k + 1 < nodes_[index].count; k += 2) {
        const std::uint32_t at = nodes_[index].first + k;
        sum += mix(hash(children_[at]), hash(children_[at + 1]));
      }
      h = mix(mix(h, 0x4D), sum);
      break;
    }
  }
  nodes_[index].hash = h;
  nodes_[index].hashed = true;
  return h;
}

bool ValueBuilder::equal(std::uint32_t a, std::uint32_t b) {
  if (a == b) return true;
  if (nodes_[a].kind != nodes_[b].kind || nodes_[a].count != nodes_[b].count ||
      hash(a) != hash(b) || nodes_[a].tag != nodes_[b].tag) {
    return false;
  }
  const std::uint32_t fa = nodes_[a].first, fb = nodes_[b].first, n = nodes_[a].count;
  switch (nodes_[a].kind) {
    case NodeKind::Scalar:
      return canonical(nodes_[a]) == canonical(nodes_[b]);
    case NodeKind::Sequence:
      for (std::uint32_t k = 0; k < n; ++k) {
        if (!equal(children_[fa + k], children_[fb + k])) return false;
      }
      return true;
    case NodeKind::Mapping:
      for (std::uint32_t k = 0; k + 1 < n; k += 2) {
        bool found = false;
        for (std::uint32_t j = 0; j + 1 < n && !found; j += 2) {
          found = equal(children_[fa + k], children_[fb + j]) &&
                  equal(children_[fa + k + 1], children_[fb + j + 1]);
        }
        if (!found) return false;
      }
      return true;
  }
  return false;
}

Result<void> ValueBuilder::check_keys(const Node& mapping) {
  const std::uint32_t first = mapping.first;
  const std::uint32_t pairs = mapping.count / 2;
  auto duplicate = [&](std::uint32_t key) -> Err {
    const Node& n = nodes_[key];
    if (n.kind == NodeKind::Scalar) {
      std::string shown = n.text.size() > 40 ? n.text.substr(0, 40) + "..." : n.text;
      return fail(fmt::format("duplicate key `{}` at line {} column {}", shown, n.line, n.column));
    }
    return fail(fmt::format("duplicate key at line {} column {}", n.line, n.column));
  };
  if (pairs <= 8) {
    for (std::uint32_t i = 1; i < pairs; ++i) {
      for (std::uint32_t j = 0; j < i; ++j) {
        if (equal(children_[first + 2 * j], children_[first + 2 * i])) {
          return duplicate(children_[first + 2 * i]);
        }
      }
    }
    return {};
  }
  auto key_hash = [this](std::uint32_t k) { return static_cast<std::size_t>(hash(k)); };
  auto key_equal = [this](std::uint32_t a, std::uint32_t b) { return equal(a, b); };
  std::unordered_set<std::uint32_t, decltype(key_hash), decltype(key_equal)> seen(
      pairs * 2, key_hash, key_equal);
  for (std::uint32_t i = 0; i < pairs; ++i) {
    const std::uint32_t key = children_[first + 2 * i];
    if (!seen.insert(key).second) return duplicate(key);
  }
  return {};
}

Result<void> ValueBuilder::close_container() {
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  const std::size_t count = pending_.size() - frame.pending_start;
  std::uint16_t deepest = 0;
  std::uint64_t size = 1;
  for (std::size_t k = frame.pending_start; k < pending_.size(); ++k) {
    const Node& child = nodes_[pending_[k]];
    deepest = std::max(deepest, child.depth);
    size = std::min(size + child.size, kSizeCap);
  }
  Node& node = nodes_[frame.node];
  node.first = static_cast<std::uint32_t>(children_.size());
  node.count = static_cast<std::uint32_t>(count);
  node.depth = static_cast<std::uint16_t>(deepest + 1);
  node.size = size;
  children_.insert(children_.end(),
                   pending_.begin() + static_cast<std::ptrdiff_t>(frame.pending_start),
                   pending_.end());
  pending_.resize(frame.pending_start);

  if (node.depth > kMaxDepth) {
    return fail(fmt::format("nesting deeper than {} levels, aliases expanded, at line {} column {}",
                            kMaxDepth, node.line, node.column));
  }
  if (size > kRepetitionAllowance + kRepetitionFactor * nodes_.size()) {
    return fail(fmt::format("aliases expand beyond the repetition limit at line {} column {}",
                            node.line, node.column));
  }
  if (node.kind == NodeKind::Mapping) {
    if (auto keys = check_keys(nodes_[frame.node]); !keys) return keys;
  }
  if (!frame.anchor.empty()) anchors_[frame.anchor] = frame.node;
  add_child(frame.node);
  return {};
}

Result<void> ValueBuilder::run(std::string_view text) {
  EventParser parser(text);
  if (!parser.ready()) return fail("out of memory");
  int documents = 0;
  for (;;) {
    Event event;
    if (!parser.next(event.e)) return fail(parser.error());
    const yaml_event_t& e = event.e;
    switch (e.type) {
      case YAML_STREAM_END_EVENT:
        if (documents == 0) return fail("the text holds no YAML document");
        return {};
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) {
          return fail("a second document, at " + where(e.start_mark) +
                      ", where exactly one was expected");
        }
        break;
      case YAML_SCALAR_EVENT: {
        const std::uint32_t node = new_node(NodeKind::Scalar, e.start_mark, e.data.scalar.tag);
        nodes_[node].plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        nodes_[node].text.assign(reinterpret_cast<const char*>(e.data.scalar.value),
                                 e.data.scalar.length);
        remember_anchor(e.data.scalar.anchor, node);
        add_child(node);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (frames_.size() >= kMaxDepth) {
          return fail(
              fmt::format("nesting deeper than {} levels at {}", kMaxDepth, where(e.start_mark)));
        }
        const bool mapping = e.type == YAML_MAPPING_START_EVENT;
        const yaml_char_t* tag = mapping ? e.data.mapping_start.tag : e.data.sequence_start.tag;
        const yaml_char_t* anchor =
            mapping ? e.data.mapping_start.anchor : e.data.sequence_start.anchor;
        const std::uint32_t node =
            new_node(mapping ? NodeKind::Mapping : NodeKind::Sequence, e.start_mark, tag);
        frames_.push_back(
            {node, pending_.size(), anchor ? reinterpret_cast<const char*>(anchor) : ""});
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        if (auto closed = close_container(); !closed) return closed;
        break;
      case YAML_ALIAS_EVENT: {
        const auto* name = reinterpret_cast<const char*>(e.data.alias.anchor);
        const auto found = anchors_.find(name);
        if (found == anchors_.end()) {
          return fail(fmt::format("unknown anchor `{}` at {}", name, where(e.start_mark)));
        }
        add_child(found->second);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

Result<void> check_single_document(std::string_view text) { return ValueBuilder().run(text); }

}  // namespace doroze::yaml
