/*
 * Turns the settings record into JSON and reads it back strictly. Writing builds one object for
 * each nested record. Reading is driven by tables: each record reader holds a static list that
 * pairs a key with a rule for its absence and a value reader, and read_record walks the JSON
 * against that list. A Fault is empty on success; the first one found travels up unchanged through
 * the nested readers until read_config makes it a failed Result. Fields are filled in along the
 * way, so a record may be used only when no Fault came back.
 */
#include "config/config_json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace doroze {
namespace {

// ---- Writing ----------------------------------------------------------------------------------

Json strings_json(const std::vector<std::string>& list) {
  // Starts as an explicit array, so an empty list is written as [] and not as null.
  Json out = Json::array();
  for (const std::string& s : list) out.push_back(s);
  return out;
}

// These names must equal the ones island_variant accepts, or the text written here could not be
// read back.
const char* island_name(IslandPosition position) {
  return position == IslandPosition::Top ? "Top" : "Bottom";
}

Json directory_json(const DirectoryConfig& dir) {
  Json out = Json::object();
  out["path"] = dir.path;
  // The key is written even when there is no list. Null and [] stay distinct: they read back as
  // nullopt and as an empty list.
  out["enabled_formats"] = dir.enabled_formats ? strings_json(*dir.enabled_formats) : Json(nullptr);
  return out;
}

Json appearance_json(const AppearanceConfig& a) {
  Json out = Json::object();
  out["theme"] = a.theme;
  out["font"] = a.font;
  out["font_size"] = a.font_size;
  out["vibrancy"] = a.vibrancy;
  out["board_opacity"] = f32_json(a.board_opacity);
  out["board_follows"] = a.board_follows;
  out["quick_selector_themes"] = strings_json(a.quick_selector_themes);
  return out;
}

Json layout_json(const LayoutConfig& l) {
  Json out = Json::object();
  out["left_sidebar_width"] = l.left_sidebar_width;
  out["right_sidebar_width"] = l.right_sidebar_width;
  out["island_position"] = island_name(l.island_position);
  out["left_sidebar_visible"] = l.left_sidebar_visible;
  out["right_sidebar_visible"] = l.right_sidebar_visible;
  out["bottom_bar_height"] = l.bottom_bar_height;
  out["sheet_radius"] = l.sheet_radius;
  out["sidebar_footer_height"] = l.sidebar_footer_height;
  return out;
}

Json sections_json(const SidebarSections& s) {
  Json out = Json::object();
  out["directories_collapsed"] = s.directories_collapsed;
  out["claude_docs_collapsed"] = s.claude_docs_collapsed;
  out["feeds_collapsed"] = s.feeds_collapsed;
  out["saved_collapsed"] = s.saved_collapsed;
  out["bookmarks_collapsed"] = s.bookmarks_collapsed;
  return out;
}

// ---- Reading ----------------------------------------------------------------------------------

// The reason a value was refused; nullopt when it was taken.
using Fault = std::optional<std::string>;

// Shared wording for a mismatch of type: the kind of the value found, then what the field takes.
// Values of the right type but out of range get "invalid value" from their own readers instead.
Fault wrong_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_kind(value), expected);
}

// `out` is assigned only after the type test, so a refused value leaves the field as it was.
// read_bool, read_u16 and read_f32 keep the same rule.
Fault read_text(const Json& value, std::string& out) {
  if (!value.is_string()) return wrong_type(value, "a string");
  out = value.get<std::string>();
  return std::nullopt;
}

Fault read_bool(const Json& value, bool& out) {
  if (!value.is_boolean()) return wrong_type(value, "a boolean");
  out = value.get<bool>();
  return std::nullopt;
}

// Takes an integer from 0 to 65535, whether the JSON library stores it as signed or unsigned.
// 70000 and -1 are integers out of range and give "invalid value"; 18.0 is stored as a
// floating-point number and gives "invalid type", although it is whole.
Fault read_u16(const Json& value, std::uint16_t& out) {
  constexpr auto kMax = std::numeric_limits<std::uint16_t>::max();
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    // Fetched at 64 bits so that the range test sees the full number; narrowing first would turn
    // 65536 into 0.
    const auto n = value.get<std::uint64_t>();
    if (n > kMax) return fmt::format("invalid value: {}, expected u16", json_kind(value));
    out = static_cast<std::uint16_t>(n);
    return std::nullopt;
  }
  // Non-negative integers have returned above, so an integer that gets here is negative.
  if (value.is_number_integer()) {
    return fmt::format("invalid value: {}, expected u16", json_kind(value));
  }
  return wrong_type(value, "u16");
}

// Any JSON number, kept as the nearest 32-bit value. A number beyond the 32-bit range would be
// stored as infinity and is refused.
Fault read_f32(const Json& value, float& out) {
  if (!value.is_number()) return wrong_type(value, "f32");
  const double d = value.get<double>();
  // Finite doubles from here up round to infinity as floats.
  const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  // The largest float is 2^128 - 2^104, and the limit lies halfway between it and 2^128. A double
  // exactly on the limit is a tie that rounds up to infinity, hence >= and not >. The sign is
  // dropped first, so the negative side has the same bound.
  if (!std::isfinite(d) || std::fabs(d) >= limit) {
    return fmt::format("invalid value: {}, expected f32", json_kind(value));
  }
  out = static_cast<float>(d);
  return std::nullopt;
}

// Gathers the strings in a local list and moves it out at the end, so a bad element halfway
// through leaves `out` with its earlier contents.
Fault read_texts(const Json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return wrong_type(value, "a sequence");
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_string()) return wrong_type(element, "a string");
    texts.push_back(element.get<std::string>());
  }
  out = std::move(texts);
  return std::nullopt;
}

// An explicit null ends in the same state as a missing key in an object: no list at all. Any other
// value must pass read_texts in full.
Fault read_optional_texts(const Json& value, std::optional<std::vector<std::string>>& out) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  std::vector<std::string> texts;
  if (auto fault = read_texts(value, texts)) return fault;
  out = std::move(texts);
  return std::nullopt;
}

// The match is exact and case-sensitive, so "top" is refused.
Fault island_variant(std::string_view name, IslandPosition& out) {
  if (name == "Top") {
    out = IslandPosition::Top;
  } else if (name == "Bottom") {
    out = IslandPosition::Bottom;
  } else {
    return fmt::format("unknown variant `{}`, expected `Top` or `Bottom`", name);
  }
  return std::nullopt;
}

// The variant name, or the tagged form {"Top": null}.
Fault read_island(const Json& value, IslandPosition& out) {
  if (value.is_string()) return island_variant(value.get_ref<const std::string&>(), out);
  if (value.is_object()) {
    // An empty object names no variant and one with two keys names too many; both are refused
    // before a key is looked at.
    if (value.size() != 1) return std::string("invalid value: map, expected map with a single key");
    const auto it = value.begin();
    // The name is judged before its payload: {"Left": 1} reports the unknown variant, {"Top": 1}
    // the payload. In the second case `out` has already been set when the fault is returned.
    if (auto fault = island_variant(it.key(), out)) return fault;
    if (!it.value().is_null()) return wrong_type(it.value(), "unit");
    return std::nullopt;
  }
  return wrong_type(value, "string or map");
}

// How a field behaves when its key (object form) or its element (array form) is absent.
enum class Absent {
  Fails,         // required in both forms
  NullInObject,  // null when the key is missing, but required in the array form
  Default,       // takes the record's default in both forms
};

// One row of a record's table. The position of a row is also the position of its element in the
// array form, so reordering rows changes which arrays are accepted and what they mean.
template <class R>
struct Field {
  // A view, not a copy: the text must live as long as the static table does, which string literals
  // do.
  std::string_view key;
  Absent absent;
  // Gets the whole record and picks its own member, so that rows for members of different types
  // fit in one vector.
  std::function<Fault(const Json&, R&)> read;
};

// Makes a row from a member pointer and a reader. T is deduced from both, so pairing a member with
// a reader for another type does not compile.
template <class R, class T>
Field<R> field(std::string_view key, Absent absent, T R::*member,
               Fault (*reader)(const Json&, T&)) {
  return {key, absent, [member, reader](const Json& v, R& r) { return reader(v, r.*member); }};
}

// Reads one record. `out` starts as the record's defaults. Object keys are examined in the byte
// order of their names; the first bad value stops, and only then are missing keys reported, in
// declaration order.
template <class R>
Fault read_record(const Json& value, std::string_view name, const std::vector<Field<R>>& fields,
                  R& out) {
  if (value.is_object()) {
    // Views and pointers into `value`, which outlives this list and is not changed while it is
    // read.
    std::vector<std::pair<std::string_view, const Json*>> members;
    members.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) {
      members.emplace_back(it.key(), &it.value());
    }
    // The sort makes the reported fault independent of the order in the input: if `theme` and
    // `font` are both bad, the fault for `font` is returned, whichever was written first.
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Parallel to `fields`: seen[i] tells whether the key of row i was present and read without a
    // fault.
    std::vector<bool> seen(fields.size(), false);
    for (const auto& member : members) {
      const std::string_view key = member.first;
      const auto match = std::find_if(fields.begin(), fields.end(),
                                      [key](const Field<R>& f) { return f.key == key; });
      if (match == fields.end()) continue;  // unknown keys are dropped
      if (auto fault = match->read(*member.second, out)) return fault;
      seen[static_cast<std::size_t>(match - fields.begin())] = true;
    }
    // Rows marked NullInObject or Default need no action when unseen, because `out` already holds
    // their starting value. As this runs after the values are read, {"theme": 1} reports the wrong
    // type and not the missing `font`.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].absent == Absent::Fails) {
        return fmt::format("missing field `{}`", fields[i].key);
      }
    }
    return std::nullopt;
  }
  // Elements are matched to rows by position. A short array passes only if each row beyond its end
  // is marked Default; NullInObject counts as required here.
  if (value.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < value.size()) {
        if (auto fault = fields[i].read(value[i], out)) return fault;
      } else if (fields[i].absent != Absent::Default) {
        return fmt::format("invalid length {}, expected struct {} with {} elements", value.size(),
                           name, fields.size());
      }
    }
    // Tested last, so a bad element among the known positions is reported ahead of the surplus.
    if (value.size() > fields.size()) {
      return fmt::format("invalid length {}, expected fewer elements in array", value.size());
    }
    return std::nullopt;
  }
  return wrong_type(value, fmt::format("struct {}", name));
}

// The object {"path": "/a"} is taken, with no format list of its own. The array ["/a"] is refused
// with "invalid length 1, expected struct DirectoryConfig with 2 elements".
Fault read_directory(const Json& value, DirectoryConfig& out) {
  static const std::vector<Field<DirectoryConfig>> fields = {
      field("path", Absent::Fails, &DirectoryConfig::path, read_text),
      field("enabled_formats", Absent::NullInObject, &DirectoryConfig::enabled_formats,
            read_optional_texts),
  };
  // read_record leaves absent fields as it finds them, so the defaults must be in place before the
  // call. The other record readers reset `out` for the same reason.
  out = DirectoryConfig{};
  return read_record(value, "DirectoryConfig", fields, out);
}

Fault read_directories(const Json& value, std::vector<DirectoryConfig>& out) {
  if (!value.is_array()) return wrong_type(value, "a sequence");
  // One slot for each element, filled in order. The list reaches `out` only when all the
  // directories were read; repeated paths are kept.
  std::vector<DirectoryConfig> dirs(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (auto fault = read_directory(value[i], dirs[i])) return fault;
  }
  out = std::move(dirs);
  return std::nullopt;
}

// The list must be given: an empty object is a fault and is not filled in with all_format_ids. An
// empty list is taken as it stands.
Fault read_defaults(const Json& value, FormatDefaults& out) {
  static const std::vector<Field<FormatDefaults>> fields = {
      field("enabled_formats", Absent::Fails, &FormatDefaults::enabled_formats, read_texts),
  };
  out = FormatDefaults{};
  return read_record(value, "FormatDefaults", fields, out);
}

Fault read_appearance(const Json& value, AppearanceConfig& out) {
  using A = AppearanceConfig;
  // Built on the first call and reused afterwards. Default rows follow the required ones, so an
  // array may stop after `vibrancy` and still be complete.
  static const std::vector<Field<A>> fields = {
      field("theme", Absent::Fails, &A::theme, read_text),
      field("font", Absent::Fails, &A::font, read_text),
      field("font_size", Absent::Fails, &A::font_size, read_u16),
      field("vibrancy", Absent::Fails, &A::vibrancy, read_bool),
      field("board_opacity", Absent::Default, &A::board_opacity, read_f32),
      field("board_follows", Absent::Default, &A::board_follows, read_text),
      field("quick_selector_themes", Absent::Default, &A::quick_selector_themes, read_texts),
  };
  out = A{};
  return read_record(value, "AppearanceConfig", fields, out);
}

// Five elements are enough in the array form; the bottom bar height, sheet radius and footer
// height then keep 36, 10 and 180 from the struct's initialisers.
Fault read_layout(const Json& value, LayoutConfig& out) {
  using L = LayoutConfig;
  static const std::vector<Field<L>> fields = {
      field("left_sidebar_width", Absent::Fails, &L::left_sidebar_width, read_u16),
      field("right_sidebar_width", Absent::Fails, &L::right_sidebar_width, read_u16),
      field("island_position", Absent::Fails, &L::island_position, read_island),
      field("left_sidebar_visible", Absent::Fails, &L::left_sidebar_visible, read_bool),
      field("right_sidebar_visible", Absent::Fails, &L::right_sidebar_visible, read_bool),
      field("bottom_bar_height", Absent::Default, &L::bottom_bar_height, read_u16),
      field("sheet_radius", Absent::Default, &L::sheet_radius, read_u16),
      field("sidebar_footer_height", Absent::Default, &L::sidebar_footer_height, read_u16),
  };
  out = L{};
  return read_record(value, "LayoutConfig", fields, out);
}

// No row is required, so both {} and [] give a record with every section expanded.
Fault read_sections(const Json& value, SidebarSections& out) {
  using S = SidebarSections;
  static const std::vector<Field<S>> fields = {
      field("directories_collapsed", Absent::Default, &S::directories_collapsed, read_bool),
      field("claude_docs_collapsed", Absent::Default, &S::claude_docs_collapsed, read_bool),
      field("feeds_collapsed", Absent::Default, &S::feeds_collapsed, read_bool),
      field("saved_collapsed", Absent::Default, &S::saved_collapsed, read_bool),
      field("bookmarks_collapsed", Absent::Default, &S::bookmarks_collapsed, read_bool),
  };
  out = S{};
  return read_record(value, "SidebarSections", fields, out);
}

}  // namespace

// The counterpart of read_config. A key written here needs a row in the matching table, or reading
// drops it as unknown; a required row needs its key written here, or the output cannot be read
// back.
Json config_to_json(const DorozeConfig& config) {
  Json dirs = Json::array();
  for (const DirectoryConfig& dir : config.directories) dirs.push_back(directory_json(dir));
  Json defaults = Json::object();
  defaults["enabled_formats"] = strings_json(config.defaults.enabled_formats);

  Json out = Json::object();
  out["directories"] = std::move(dirs);
  out["defaults"] = std::move(defaults);
  out["appearance"] = appearance_json(config.appearance);
  out["layout"] = layout_json(config.layout);
  out["onboarded"] = config.onboarded;
  out["claude_docs_enabled"] = config.claude_docs_enabled;
  out["claude_docs_sources"] = strings_json(config.claude_docs_sources);
  out["sidebar_sections"] = sections_json(config.sidebar_sections);
  return out;
}

std::string serialize_doroze_config(const DorozeConfig& config) {
  return to_compact(config_to_json(config));
}

// The nested records are checked by their own readers, which these rows call, so one pass covers
// the whole tree.
Result<DorozeConfig> read_config(const Json& value) {
  using C = DorozeConfig;
  static const std::vector<Field<C>> fields = {
      field("directories", Absent::Fails, &C::directories, read_directories),
      field("defaults", Absent::Fails, &C::defaults, read_defaults),
      field("appearance", Absent::Fails, &C::appearance, read_appearance),
      field("layout", Absent::Fails, &C::layout, read_layout),
      field("onboarded", Absent::Fails, &C::onboarded, read_bool),
      field("claude_docs_enabled", Absent::Default, &C::claude_docs_enabled, read_bool),
      field("claude_docs_sources", Absent::Default, &C::claude_docs_sources, read_texts),
      field("sidebar_sections", Absent::Default, &C::sidebar_sections, read_sections),
  };
  // Starts from the struct's initialisers, not from fresh_config; the required format list comes
  // from the value itself.
  DorozeConfig config;
  // On a fault the partly filled record is dropped and the caller gets only the reason.
  if (auto fault = read_record(value, "DorozeConfig", fields, config)) return fail(*fault);
  return config;
}

}  // namespace doroze
