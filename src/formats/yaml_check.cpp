/*
 * Pulls libyaml events from a text and checks its first document while keeping as little of the
 * value as possible. The event loop turns each scalar, alias and closed container into a small
 * summary, which is added to the innermost open frame; when that frame closes, its own total goes
 * to the frame around it. Only mapping keys, anchored values and what lies inside them become
 * nodes, whose indices wait on a shared stack until their container closes. At that point depth,
 * expanded size and key uniqueness are checked, in that order. Keys are compared by resolved
 * value, not by spelling.
 */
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

#include "support/ascii.hpp"

namespace doroze::yaml {
namespace {

// Aliases share their anchor's node, so expansion costs nothing here; the limit keeps the
// value's expanded size in proportion to what the text actually holds.
constexpr std::uint64_t kRepetitionAllowance = 1'000'000;
// The limit grows with the events read so far: after 50 events a container may count 1,000,000 +
// 100 * 50 = 1,005,000 nodes.
constexpr std::uint64_t kRepetitionFactor = 100;
// Sizes stop here, so adding two of them gives at most 2^63 and cannot wrap a 64-bit counter back
// below the limit.
constexpr std::uint64_t kSizeCap = std::uint64_t{1} << 62;

enum class NodeKind : std::uint8_t { Scalar, Sequence, Mapping };

// A value that may be compared: a mapping key, an anchored value, or anything inside one.
// Other values are only counted (their expanded size and depth), never kept.
struct Node {
  // Both meanings are positions, in texts_ or children_, not pointers, so they stay valid when
  // those stores grow and move.
  std::uint64_t first = 0;  // scalar: offset of its text; container: first child
  std::uint64_t size = 1;   // nodes, aliases expanded
  std::uint64_t hash = 0;
  std::uint32_t count = 0;  // scalar: text length; container: children (keys and values)
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t tag = 0;  // 0 for none, else 1 + index in the tag table
  std::uint16_t depth = 0;
  NodeKind kind = NodeKind::Scalar;
  bool plain = false;  // a scalar written without quotes or block style
  // Tells a cached hash from the initial 0. The cache stays right because a finished node's text
  // and children no longer change.
  bool hashed = false;
};

// libyaml counts lines and columns from zero; messages count from one.
std::string where(const yaml_mark_t& mark) {
  return fmt::format("line {} column {}", mark.line + 1, mark.column + 1);
}

// The libyaml parser over a text, with its events freed as they go.
class EventParser {
 public:
  // libyaml keeps a pointer to the input instead of copying it, so the text must outlive the
  // parser.
  explicit EventParser(std::string_view text) {
    ready_ = yaml_parser_initialize(&parser_) == 1;
    if (ready_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size());
    }
  }
  // Only a parser that was initialised may be deleted.
  ~EventParser() {
    if (ready_) yaml_parser_delete(&parser_);
  }
  EventParser(const EventParser&) = delete;
  EventParser& operator=(const EventParser&) = delete;

  bool ready() const { return ready_; }
  // On success the event owns memory that the caller must release with yaml_event_delete.
  bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) == 1; }

  // Meaningful only after next() has returned false, since it reads the fields libyaml fills in
  // for a failure.
  std::string error() const {
    if (parser_.error == YAML_MEMORY_ERROR) return "out of memory";
    std::string out = parser_.problem != nullptr ? parser_.problem : "unknown error";
    // A reader error concerns the raw bytes, before lines and columns are known, so it is located
    // by byte offset.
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

// Frees the event's strings at the end of each loop pass, on early returns too; a tag, anchor or
// text needed later must be copied out before that.
struct Event {
  yaml_event_t e{};
  ~Event() { yaml_event_delete(&e); }
};

bool is_digits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (const char c : s) {
    // For base 8 the upper bound is '8', which is itself excluded, so "17" passes and "18" does
    // not.
    const bool ok =
        base == 16 ? is_ascii_hex_digit(c) : (c >= '0' && c < static_cast<char>('0' + base));
    if (!ok) return false;
  }
  return true;
}

// Accepts an optional sign, digits with at most one point, and an optional exponent. "1.", ".5"
// and "1e3" pass; "." fails for want of a digit, and "1e" because its exponent is empty.
bool is_float_text(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && is_ascii_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++digits;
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
  // The first letter of each result names the type, so values of different types never compare
  // equal: plain 1 gives "i1", 1.0 gives "f1" and a quoted "1" gives "s1".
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
  // The sign and base prefix are gone by now, so 16, +16 and 0x10 all become "i16", and -0x10
  // becomes "i-16".
  if (is_digits(body, base)) {
    std::uint64_t magnitude = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), magnitude, base);
    if (r.ec == std::errc()) {
      // Zero drops its sign, which makes -0 and 0 the same key.
      if (magnitude == 0) return "i0";
      return std::string(negative ? "i-" : "i") + std::to_string(magnitude);
    }
  }
  // A decimal integer too large for 64 bits also arrives here and is compared as a double; a
  // hexadecimal or octal one has no float form and ends as a string.
  if (is_float_text(s)) {
    std::string_view digits = s;
    // std::from_chars does not accept a leading plus sign.
    if (digits[0] == '+') digits.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (r.ec == std::errc() || r.ec == std::errc::result_out_of_range) {
      char buf[40];
      // Without a format argument to_chars writes the shortest text that reads back as the same
      // double, so 1.50 and 15e-1 both give "f1.5". Such a text fits easily in 40 characters.
      const auto w = std::to_chars(buf, buf + sizeof buf, value);
      return "f" + std::string(buf, w.ptr);
    }
  }
  return "s" + std::string(s);
}

// The result depends on the order of the arguments, so [1, 2] and [2, 1] are given different hash
// computations.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

class ValueBuilder {
 public:
  Result<void> run(std::string_view text);

 private:
  // Marks a value that was counted but has no node; it must never be used as an index.
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // What a finished value hands to its parent.
  struct Done {
    std::uint32_t node;  // kNone when the value was not kept
    std::uint64_t size;
    std::uint16_t depth;
  };

  // One open container. Its size starts at 1 for itself and grows with each finished child: {a:
  // [1, 2]} counts 1 + 1 + 3 = 5.
  struct Frame {
    std::uint32_t node;  // kNone when not kept
    bool mapping;
    bool keep;                  // children are kept too
    bool expecting_key = true;  // mappings alternate key and value
    // Where this container's children begin in pending_; everything above it belongs to this
    // container or to ones nested in it.
    std::size_t pending_start = 0;
    std::uint64_t size = 1;
    std::uint16_t depth = 0;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::string anchor;
    // Sizes of the stores when the container opened: what a container that is not kept added
    // (its keys) is dropped again when it closes, unless an anchor may still reach it.
    std::size_t nodes_mark = 0;
    std::size_t texts_mark = 0;
    std::size_t children_mark = 0;
    std::uint64_t anchors_mark = 0;
  };

  // Whether the value starting now must be kept.
  bool keep_next(bool anchored) const {
    // Must be asked before the new container's own frame is pushed, because it looks at the
    // parent. In `a: [1, 2]` the key `a` is kept, while the list and its items are only counted.
    if (anchored || frames_.empty()) return anchored;
    const Frame& parent = frames_.back();
    return parent.keep || (parent.mapping && parent.expecting_key);
  }
  std::uint32_t new_node(NodeKind kind, const yaml_mark_t& mark, const yaml_char_t* tag);
  Result<void> finish(Done done);
  Result<void> close_container();
  Result<void> check_keys(std::size_t first, std::size_t pairs);
  std::string canonical(const Node& n) const;
  std::uint64_t hash(std::uint32_t index);
  bool equal(std::uint32_t a, std::uint32_t b);
  std::string_view text_of(const Node& n) const {
    return std::string_view(texts_).substr(n.first, n.count);
  }
  std::string_view tag_of(const Node& n) const {
    return n.tag == 0 ? std::string_view() : std::string_view(tags_[n.tag - 1]);
  }

  // Nodes refer to one another by index, since growth of the vector moves them.
  std::vector<Node> nodes_;
  std::string texts_;
  std::vector<std::string> tags_;
  // Gives equal tag texts the same number, so comparing two tags is comparing two integers.
  std::unordered_map<std::string, std::uint32_t> tag_ids_;
  // The child indices of kept containers, one unbroken run for each, written when the container
  // closes.
  std::vector<std::uint32_t> children_;
  // A stack of finished children whose containers are still open. Each container cuts it back to
  // its own start on closing.
  std::vector<std::uint32_t> pending_;
  std::vector<Frame> frames_;
  // The latest node for each anchor name. A name defined again replaces the earlier node for the
  // aliases that follow.
  std::unordered_map<std::string, std::uint32_t> anchors_;
  // Counts definitions instead of using the map's size, which stays the same when a name is
  // defined again.
  std::uint64_t anchors_defined_ = 0;
  std::uint64_t events_ = 0;
};

std::uint32_t ValueBuilder::new_node(NodeKind kind, const yaml_mark_t& mark,
                                     const yaml_char_t* tag) {
  Node& n = nodes_.emplace_back();
  n.kind = kind;
  n.line = static_cast<std::uint32_t>(mark.line + 1);
  n.column = static_cast<std::uint32_t>(mark.column + 1);
  if (tag != nullptr) {
    const std::string name = reinterpret_cast<const char*>(tag);
    // Numbers start at 1 because 0 means no tag; tags_ and the map must grow together for tag_of
    // to find the text.
    const auto [at, added] = tag_ids_.emplace(name, static_cast<std::uint32_t>(tags_.size() + 1));
    if (added) tags_.push_back(name);
    n.tag = at->second;
  }
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

// The text by which scalars are hashed and compared. The order of the cases matters: quoted text
// and explicit strings are never resolved, so "null" in quotes stays a string, while a core tag
// such as int resolves even quoted text.
std::string ValueBuilder::canonical(const Node& n) const {
  static constexpr std::string_view kCore = "tag:yaml.org,2002:";
  const std::string_view tag = tag_of(n);
  const std::string_view text = text_of(n);
  if (tag == "tag:yaml.org,2002:str" || tag == "!" || (tag.empty() && !n.plain)) {
    return "s" + std::string(text);
  }
  if (tag.empty() || (tag.starts_with(kCore) && tag != "tag:yaml.org,2002:binary")) {
    return resolve_plain(text);
  }
  // The NUL separates the tag from the text, so the two cannot run into each other.
  return "t" + std::string(tag) + '\0' + std::string(text);
}

// Computed once per node and cached, so an anchored value reached through many aliases is walked
// only once.
std::uint64_t ValueBuilder::hash(std::uint32_t index) {
  if (nodes_[index].hashed) return nodes_[index].hash;
  const Node n = nodes_[index];
  std::uint64_t h = mix(n.tag, static_cast<std::uint64_t>(n.kind));
  switch (n.kind) {
    case NodeKind::Scalar:
      // Hashes the canonical form, not the raw text: 0x10 and 16 are equal and must therefore have
      // equal hashes.
      h = mix(h, std::hash<std::string>{}(canonical(n)));
      break;
    case NodeKind::Sequence:
      for (std::uint32_t k = 0; k < n.count; ++k) h = mix(h, hash(children_[n.first + k]));
      break;
    case NodeKind::Mapping: {
      // Member order does not matter to a mapping's identity.
      std::uint64_t sum = 0;
      // Each key is mixed with its value, then the pairs are summed. Addition ignores order, so
      // {a: 1, b: 2} and {b: 2, a: 1} hash alike.
      for (std::uint32_t k = 0; k + 1 < n.count; k += 2) {
        sum += mix(hash(children_[n.first + k]), hash(children_[n.first + k + 1]));
      }
      h = mix(h, sum);
      break;
    }
  }
  nodes_[index].hash = h;
  nodes_[index].hashed = true;
  return h;
}

// Kind, child count, tag and hash rule out most unequal pairs cheaply; equal hashes still need the
// full comparison, since different values may collide.
bool ValueBuilder::equal(std::uint32_t a, std::uint32_t b) {
  if (a == b) return true;
  const Node& na = nodes_[a];
  const Node& nb = nodes_[b];
  // A scalar's count is its text's length, which differs between equal values (0x10, 16).
  const bool container = na.kind != NodeKind::Scalar;
  if (na.kind != nb.kind || (container && na.count != nb.count) || na.tag != nb.tag ||
      hash(a) != hash(b)) {
    return false;
  }
  const std::uint64_t fa = na.first, fb = nb.first;
  const std::uint32_t n = na.count;
  switch (na.kind) {
    case NodeKind::Scalar:
      return canonical(na) == canonical(nb);
    case NodeKind::Sequence:
      for (std::uint32_t k = 0; k < n; ++k) {
        if (!equal(children_[fa + k], children_[fb + k])) return false;
      }
      return true;
    case NodeKind::Mapping:
      // Looking for each pair of one mapping in the other is enough without the reverse search:
      // both have the same number of pairs, and the keys within each were found distinct when it
      // closed.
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

// Looks for two equal keys among `pairs` node indices lying side by side in pending_ from position
// `first`. The caller must have gathered them that way. The error names the later of the two.
Result<void> ValueBuilder::check_keys(std::size_t first, std::size_t pairs) {
  // Keys sit at every other place when the mapping keeps its values, else side by side.
  const auto key_at = [&](std::size_t i) { return pending_[first + i]; };
  auto duplicate = [&](std::uint32_t key) -> Err {
    const Node& n = nodes_[key];
    if (n.kind == NodeKind::Scalar) {
      std::string shown(text_of(n).substr(0, 40));
      if (n.count > 40) shown += "...";
      return fail(fmt::format("duplicate key `{}` at line {} column {}", shown, n.line, n.column));
    }
    return fail(fmt::format("duplicate key at line {} column {}", n.line, n.column));
  };
  // Up to 8 keys take at most 28 comparisons, so no set is built for them.
  if (pairs <= 8) {
    for (std::size_t i = 1; i < pairs; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (equal(key_at(j), key_at(i))) return duplicate(key_at(i));
      }
    }
    return {};
  }
  auto key_hash = [this](std::uint32_t k) { return static_cast<std::size_t>(hash(k)); };
  auto key_equal = [this](std::uint32_t a, std::uint32_t b) { return equal(a, b); };
  // The set holds node indices but compares the values behind them, through the same hash and
  // equality as the short path.
  std::unordered_set<std::uint32_t, decltype(key_hash), decltype(key_equal)> seen(
      pairs * 2, key_hash, key_equal);
  for (std::size_t i = 0; i < pairs; ++i) {
    if (!seen.insert(key_at(i)).second) return duplicate(key_at(i));
  }
  return {};
}

// Adds a finished value to its parent. Scalars, aliases and closed containers all pass through
// here, which keeps the alternation of key and value right.
Result<void> ValueBuilder::finish(Done done) {
  if (frames_.empty()) return {};  // the root
  Frame& parent = frames_.back();
  parent.size = std::min(parent.size + done.size, kSizeCap);
  parent.depth = std::max(parent.depth, done.depth);
  // Read before the flag flips below. Whenever the index is pushed here, keep_next has already
  // caused the value to get a node, or an alias has supplied one.
  const bool is_key = parent.mapping && parent.expecting_key;
  if (parent.keep || is_key) pending_.push_back(done.node);
  if (parent.mapping) parent.expecting_key = !parent.expecting_key;
  return {};
}

Result<void> ValueBuilder::close_container() {
  // The frame leaves the stack first, so that finish at the end finds the parent on top.
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  // Scalars have depth 0, [1] has 1 and [[1]] has 2. This check comes before the key check because
  // hash and equal recurse through children and rely on the bound.
  const std::uint16_t depth = static_cast<std::uint16_t>(frame.depth + 1);
  if (depth > kMaxDepth) {
    return fail(fmt::format("nesting deeper than {} levels, aliases expanded, at line {} column {}",
                            kMaxDepth, frame.line, frame.column));
  }
  // Ten scalars in a list count 11 nodes, ten aliases to that list 111, then 1,111 and so on; the
  // sixth such level reaches 1,111,111 and fails in a short text.
  if (frame.size > kRepetitionAllowance + kRepetitionFactor * events_) {
    return fail(fmt::format("aliases expand beyond the repetition limit at line {} column {}",
                            frame.line, frame.column));
  }
  const std::size_t held = pending_.size() - frame.pending_start;
  if (frame.mapping) {
    // A kept mapping holds keys and values; any other holds its keys alone.
    const std::size_t pairs = frame.keep ? held / 2 : held;
    if (frame.keep) {
      // Gather the keys side by side after the children for the check.
      for (std::size_t i = 0; i < pairs; ++i)
        pending_.push_back(pending_[frame.pending_start + 2 * i]);
      auto keys = check_keys(frame.pending_start + held, pairs);
      // Removes the gathered keys again, or they would be copied as extra children below.
      pending_.resize(frame.pending_start + held);
      if (!keys) return keys;
    } else if (auto keys = check_keys(frame.pending_start, pairs); !keys) {
      return keys;
    }
  }
  if (frame.keep) {
    Node& node = nodes_[frame.node];
    // Nested containers closed earlier and wrote their own runs, so this one is appended unbroken.
    node.first = children_.size();
    node.count = static_cast<std::uint32_t>(held);
    node.depth = depth;
    node.size = frame.size;
    children_.insert(children_.end(),
                     pending_.begin() + static_cast<std::ptrdiff_t>(frame.pending_start),
                     pending_.end());
    // The anchor becomes known only when its container closes. An alias inside the container
    // cannot reach it, so the node graph has no cycles and the recursive walks end.
    if (!frame.anchor.empty()) {
      anchors_[frame.anchor] = frame.node;
      ++anchors_defined_;
    }
  } else if (anchors_defined_ == frame.anchors_mark) {
    // The keys have served their check. Without this, memory would grow with the keys of the whole
    // document.
    nodes_.resize(frame.nodes_mark);
    texts_.resize(frame.texts_mark);
    children_.resize(frame.children_mark);
  }
  // Must happen before finish, which pushes this container's own index as a child of its parent.
  pending_.resize(frame.pending_start);
  return finish({frame.node, frame.size, depth});
}

Result<void> ValueBuilder::run(std::string_view text) {
  EventParser parser(text);
  if (!parser.ready()) return fail("out of memory");
  int documents = 0;
  for (;;) {
    Event event;
    if (!parser.next(event.e)) return fail(parser.error());
    const yaml_event_t& e = event.e;
    ++events_;
    switch (e.type) {
      case YAML_STREAM_END_EVENT:
        if (documents == 0) return fail("the text holds no YAML document");
        return {};
      case YAML_DOCUMENT_START_EVENT:
        // Only the first document is checked; what follows it is never read.
        if (++documents > 1) return {};
        break;
      case YAML_SCALAR_EVENT: {
        const yaml_char_t* anchor = e.data.scalar.anchor;
        std::uint32_t node = kNone;
        if (keep_next(anchor != nullptr)) {
          node = new_node(NodeKind::Scalar, e.start_mark, e.data.scalar.tag);
          Node& n = nodes_[node];
          n.plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
          n.first = texts_.size();
          n.count = static_cast<std::uint32_t>(e.data.scalar.length);
          // Copies the text, which libyaml frees along with the event.
          texts_.append(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
          if (anchor != nullptr) {
            anchors_[reinterpret_cast<const char*>(anchor)] = node;
            ++anchors_defined_;
          }
        }
        if (auto done = finish({node, 1, 0}); !done) return done;
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // Stops literal nesting at the 129th open container, before more frames pile up. Depth
        // gained through aliases is found on closing.
        if (frames_.size() >= kMaxDepth) {
          return fail(
              fmt::format("nesting deeper than {} levels at {}", kMaxDepth, where(e.start_mark)));
        }
        const bool mapping = e.type == YAML_MAPPING_START_EVENT;
        const yaml_char_t* tag = mapping ? e.data.mapping_start.tag : e.data.sequence_start.tag;
        const yaml_char_t* anchor =
            mapping ? e.data.mapping_start.anchor : e.data.sequence_start.anchor;
        const bool keep = keep_next(anchor != nullptr);
        const std::uint32_t node =
            keep ? new_node(mapping ? NodeKind::Mapping : NodeKind::Sequence, e.start_mark, tag)
                 : kNone;
        Frame frame;
        frame.node = node;
        frame.mapping = mapping;
        frame.keep = keep;
        frame.pending_start = pending_.size();
        // Taken after the container's own node was made, so that node lies below the mark.
        frame.nodes_mark = nodes_.size();
        frame.texts_mark = texts_.size();
        frame.children_mark = children_.size();
        frame.anchors_mark = anchors_defined_;
        frame.line = static_cast<std::uint32_t>(e.start_mark.line + 1);
        frame.column = static_cast<std::uint32_t>(e.start_mark.column + 1);
        if (anchor != nullptr) frame.anchor = reinterpret_cast<const char*>(anchor);
        frames_.push_back(std::move(frame));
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
        const Node& target = nodes_[found->second];
        // An alias adds the full size and depth of its target but shares the node, so large
        // expansions are measured without being built.
        if (auto done = finish({found->second, target.size, target.depth}); !done) return done;
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

// A new builder for each call, because run does not clear the stores and counters of an earlier
// text.
Result<void> check_first_document(std::string_view text) { return ValueBuilder().run(text); }

}  // namespace doroze::yaml
