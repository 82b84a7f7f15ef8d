#include "support/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "support/json_text.hpp"
#include "support/utf8.hpp"

namespace doroze {

namespace {

// The members of an object as the vector they are kept in: appending there is constant time,
// where the map's own insertion searches every key first.
using Members = std::vector<std::pair<const std::string, Json>>;
Members& members_of(Json::object_t& object) { return object; }

// The first array or object opened beyond the limit, found without parsing anything (only
// called once the reader knows there is one).
std::size_t first_too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonNesting) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return text.size();
}

// Builds the tree from the library's events. The library's own builder inserts each member
// through the ordered map (a search per key, so quadratic in an object's keys); this one
// appends, and looks for repeated keys once per object, after sorting its keys.
class TreeBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit TreeBuilder(JsonReading reading) : reading_(reading) {}

  bool null() override { return spend(0) && put(Json(nullptr)) != nullptr; }
  bool boolean(bool value) override { return spend(0) && put(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) override {
    return spend(0) && put(Json(value)) != nullptr;
  }
  bool number_unsigned(number_unsigned_t value) override {
    return spend(0) && put(Json(value)) != nullptr;
  }
  bool number_float(number_float_t value, const string_t&) override {
    return spend(0) && put(Json(value)) != nullptr;
  }
  bool string(string_t& value) override {
    return spend(kTextCost + value.size()) && put(Json(std::move(value))) != nullptr;
  }
  bool binary(binary_t& value) override {
    return spend(kTextCost + value.size()) && put(Json(std::move(value))) != nullptr;
  }

  bool start_object(std::size_t) override { return spend(kContainerCost) && open(Json::object()); }
  bool start_array(std::size_t) override { return spend(kContainerCost) && open(Json::array()); }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool end_object() override {
    Frame& frame = open_.back();
    settle_repeats(frame);
    key_ordinals_.resize(frame.first_key);
    open_.pop_back();
    return true;
  }

  bool key(string_t& key) override {
    if (!spend(kMemberCost + key.size())) return false;
    Members& members = members_of(open_.back().value->get_ref<Json::object_t&>());
    members.emplace_back(std::move(key), nullptr);
    member_ = &members.back().second;
    key_ordinals_.push_back(next_ordinal_++);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    const bool range = dynamic_cast<const nlohmann::detail::out_of_range*>(&error) != nullptr;
    fault_ = JsonFault{range ? JsonFault::Kind::kNumberRange : JsonFault::Kind::kSyntax,
                       position > 0 ? position - 1 : 0, error.what()};
    return false;
  }

  bool too_deep() const { return too_deep_; }
  bool too_large() const { return too_large_; }
  bool cut() const { return cut_; }
  std::optional<JsonFault>& fault() { return fault_; }
  // A repeated key is reported only once the whole text has been read (a later syntax error
  // goes first), and the one reported is the earliest in the text.
  std::optional<std::string>& repeated_key() { return repeated_key_; }
  Json& root() { return root_; }

 private:
  struct Frame {
    Json* value;
    std::size_t first_key;  // its keys' ordinals start here in key_ordinals_
  };

  // What a value costs beside its own bytes: its place in the parent, a text's or a container's
  // allocation, an object member's key and pair.
  static constexpr std::size_t kValueCost = sizeof(Json);
  static constexpr std::size_t kTextCost = sizeof(std::string) + 16;
  static constexpr std::size_t kContainerCost = sizeof(Json::array_t) + 16;
  static constexpr std::size_t kMemberCost = sizeof(Members::value_type) + 16;

  // Counts a value's memory; false (reading stops) past the budget.
  bool spend(std::size_t bytes) {
    if (reading_.max_bytes == 0) return true;
    spent_ += kValueCost + bytes;
    if (spent_ <= reading_.max_bytes) return true;
    too_large_ = true;
    return false;
  }

  // Places a value where the document has it; the place of a container stays valid while it is
  // open, since nothing is added to its parent meanwhile.
  Json* put(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      if (reading_.max_array_elements != 0 && elements.size() == reading_.max_array_elements) {
        cut_ = true;
        return nullptr;  // reading stops
      }
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool open(Json&& container) {
    if (open_.size() == kMaxJsonNesting) {
      too_deep_ = true;
      return false;
    }
    Json* placed = put(std::move(container));
    if (placed == nullptr) return false;
    open_.push_back(Frame{placed, key_ordinals_.size()});
    return true;
  }

  void settle_repeats(const Frame& frame) {
    Members& members = members_of(frame.value->get_ref<Json::object_t&>());
    if (members.size() < 2) return;
    order_.resize(members.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return members[a].first < members[b].first;
    });
    bool repeated = false;
    for (std::size_t i = 1; i < order_.size(); ++i) {
      if (members[order_[i]].first != members[order_[i - 1]].first) continue;
      repeated = true;
      // order_[i] is a later occurrence of the same key (the sort is stable).
      const std::uint64_t ordinal = key_ordinals_[frame.first_key + order_[i]];
      if (!reading_.repeated_keys_keep_last && ordinal < repeated_ordinal_) {
        repeated_ordinal_ = ordinal;
        repeated_key_ = members[order_[i]].first;
      }
    }
    if (repeated && reading_.repeated_keys_keep_last) keep_last_values(members);
  }

  // Each repeated key keeps its first place and takes its last value.
  void keep_last_values(Members& members) {
    std::vector<bool> dropped(members.size(), false);
    for (std::size_t i = 0; i < order_.size();) {
      std::size_t end = i + 1;
      while (end < order_.size() && members[order_[end]].first == members[order_[i]].first) {
        dropped[order_[end]] = true;
        ++end;
      }
      if (end - i > 1) members[order_[i]].second = std::move(members[order_[end - 1]].second);
      i = end;
    }
    Json::object_t kept;
    Members& into = members_of(kept);
    into.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!dropped[i]) into.emplace_back(members[i].first, std::move(members[i].second));
    }
    members.swap(into);
  }

  JsonReading reading_;
  Json root_;
  std::vector<Frame> open_;
  Json* member_ = nullptr;
  std::vector<std::uint64_t> key_ordinals_;
  std::uint64_t next_ordinal_ = 0;
  std::vector<std::size_t> order_;  // scratch of settle_repeats
  std::optional<JsonFault> fault_;
  std::optional<std::string> repeated_key_;
  std::uint64_t repeated_ordinal_ = std::numeric_limits<std::uint64_t>::max();
  bool too_deep_ = false;
  bool too_large_ = false;
  bool cut_ = false;
  std::size_t spent_ = 0;
};

}  // namespace

JsonTree read_json_tree(std::string_view text, JsonReading reading) {
  TreeBuilder builder(reading);
  const bool read = Json::sax_parse(text.begin(), text.end(), &builder,
                                    nlohmann::detail::input_format_t::json, /*strict=*/true,
                                    /*ignore_comments=*/false);
  JsonTree tree;
  if (builder.too_large()) {
    tree.fault = JsonFault{
        JsonFault::Kind::kTooLarge, 0,
        fmt::format("the document needs more than {} bytes of memory", reading.max_bytes)};
  } else if (builder.cut()) {
    tree.value = std::move(builder.root());
    tree.cut = true;
  } else if (builder.too_deep()) {
    tree.fault = JsonFault{JsonFault::Kind::kTooDeep, first_too_deep(text),
                           fmt::format("nesting deeper than {} levels", kMaxJsonNesting)};
  } else if (!read || builder.fault()) {
    tree.fault = builder.fault().value_or(JsonFault{});
  } else if (builder.repeated_key()) {
    tree.fault = JsonFault{JsonFault::Kind::kRepeatedKey, 0,
                           fmt::format("duplicate field `{}`", *builder.repeated_key())};
  } else {
    tree.value = std::move(builder.root());
  }
  return tree;
}

Result<Json> parse_strict(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    return fail("expected value at line 1 column 1");
  }
  if (auto utf8 = check_utf8(text); !utf8) return fail(utf8.error());
  JsonTree tree = read_json_tree(text);
  if (tree.fault) return fail(std::move(tree.fault->message));
  return std::move(tree.value);
}

std::string to_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string to_compact(const Json& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

std::string to_compact(Json&& value) { return compact_consuming(std::move(value)); }

Json f32_json(float value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc{}) return static_cast<double>(value);
  double shortest = 0;
  std::from_chars(buffer, end, shortest);
  return shortest;
}

std::string json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16) {
        return fmt::format("floating point `{:.1f}`", d);
      }
      return fmt::format("floating point `{}`", d);
    }
    case Json::value_t::string:
      return fmt::format("string {}", value.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace doroze
