/*
 * Converts a sidecar record to JSON and back. Reading goes from the outer record inwards: a reader
 * opens its record as a FieldSource, takes the fields by index and hands their values to smaller
 * readers, and the first error ends the whole read and travels up as the result. Writing mirrors
 * this but produces only the object form, with null for a value that is not set. Both directions
 * share the enumeration name tables, while the field names are spelled out once in the readers and
 * again in the writers, so a change to one needs the same change in the other.
 */
#include "sidecar/codec.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <span>

namespace doroze {
namespace {

// For a value of the wrong JSON type. A number of the right type but outside the range is reported
// as "invalid value" by the number readers instead.
std::string mismatch(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_kind(value), expected);
}

// The fields of one record, whether it came as an object or as a positional array.
class FieldSource {
 public:
  // Sorts the record's values into slots that follow the order of `names`, so that readers need
  // not know which form came in. The result keeps pointers into `value` and a view of `names`, so
  // both must outlive it; the readers' name arrays are static for that reason.
  static Result<FieldSource> open(const Json& value, std::string_view type,
                                  std::span<const std::string_view> names,
                                  std::size_t min_positional) {
    FieldSource source;
    source.names_ = names;
    source.values_.assign(names.size(), nullptr);
    if (value.is_object()) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const auto it = value.find(names[i]);
        // A key that is not there leaves its slot null, and keys outside `names` are ignored
        // without an error.
        if (it != value.end()) source.values_[i] = &*it;
      }
      return source;
    }
    if (value.is_array()) {
      // Only trailing fields can be left off. With four names and a minimum of three, a length of
      // 3 leaves the last slot null, while 2 or 5 fails.
      if (value.size() < min_positional || value.size() > names.size()) {
        return fail(fmt::format("invalid length {}, expected struct {} with {} elements",
                                value.size(), type, names.size()));
      }
      for (std::size_t i = 0; i < value.size(); ++i) source.values_[i] = &value[i];
      return source;
    }
    return fail(mismatch(value, fmt::format("struct {}", type)));
  }

  // The value of field `i`, or null when the field is absent.
  const Json* at(std::size_t i) const { return values_[i]; }
  std::string_view name(std::size_t i) const { return names_[i]; }

  // A field that must be present; null is passed on to the field's reader, which refuses it.
  Result<const Json*> required(std::size_t i) const {
    if (values_[i] == nullptr) return fail(fmt::format("missing field `{}`", names_[i]));
    return values_[i];
  }
  // A field that may be absent or null: both mean no value.
  bool has_value(std::size_t i) const { return values_[i] != nullptr && !values_[i]->is_null(); }

 private:
  std::span<const std::string_view> names_;
  std::vector<const Json*> values_;
};

template <class T>
Result<T> read_unsigned(const Json& value) {
  constexpr auto max = std::numeric_limits<T>::max();
  // The name in the messages follows from the largest value of T, so T must be an unsigned type of
  // 8, 16 or 32 bits.
  const std::string_view expected = max == 0xFF ? "u8" : max == 0xFFFF ? "u16" : "u32";
  if (value.is_number_unsigned()) {
    // Compared at 64 bits before narrowing; a plain cast would quietly turn 70000 into 4464 for a
    // 16-bit field.
    if (value.get<std::uint64_t>() > max) {
      return fail(fmt::format("invalid value: {}, expected {}", json_kind(value), expected));
    }
    return static_cast<T>(value.get<std::uint64_t>());
  }
  // A whole number stored as signed, such as -1, has the right type but a bad value. A fraction
  // such as 1.5, or a string, falls through to the type mismatch.
  if (value.is_number_integer()) {
    return fail(fmt::format("invalid value: {}, expected {}", json_kind(value), expected));
  }
  return fail(mismatch(value, expected));
}

Result<double> read_f64(const Json& value) {
  // Whole numbers pass as well, so 3 is read as 3.0.
  if (!value.is_number()) return fail(mismatch(value, "f64"));
  const double d = value.get<double>();
  // Infinity and NaN have no JSON form, so they cannot be stored.
  if (!std::isfinite(d)) return fail(fmt::format("invalid value: {}, expected f64", d));
  return d;
}

Result<std::string> read_text(const Json& value) {
  if (!value.is_string()) return fail(mismatch(value, "a string"));
  return value.get<std::string>();
}

// An enumeration value: its name as a string, or an object whose single key is the name and
// whose value is null.
template <class E, std::size_t N>
Result<E> read_enum(const Json& value, std::string_view type,
                    const std::array<std::string_view, N>& names) {
  // Points into `value` in both forms, so the name is not copied.
  const std::string* name = nullptr;
  if (value.is_string()) {
    name = &value.get_ref<const std::string&>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    name = &value.begin().key();
  } else {
    return fail(mismatch(value, fmt::format("enum {}", type)));
  }
  for (std::size_t i = 0; i < N; ++i) {
    // The index in the table is the enumerator's numeric value, so "Note" at index 1 becomes the
    // enumerator with value 1. The match is exact, including case.
    if (*name == names[i]) return static_cast<E>(i);
  }
  std::string expected;
  for (std::size_t i = 0; i < N; ++i) {
    // Joins the names as a sentence would: two give `Asc` or `Desc`, four give `Highlight`,
    // `Note`, `Redline` or `Bookmark`.
    expected += fmt::format("{}`{}`", i == 0 ? "" : i + 1 == N ? " or " : ", ", names[i]);
  }
  return fail(fmt::format("unknown variant `{}`, expected {}", *name, expected));
}

template <class T, class F>
Result<std::vector<T>> read_list(const Json& value, F&& read_one) {
  // An empty array is a valid, empty list. One bad element fails the whole list, and its error is
  // passed on without the element's position.
  if (!value.is_array()) return fail(mismatch(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const Json& element : value) {
    auto item = read_one(element);
    if (!item) return fail(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

// The order here must follow the enumerators' numeric values from 0, because read_enum turns an
// index into a value and enum_json turns it back. The spellings are the stored form, so changing
// one makes data written earlier unreadable.
constexpr std::array<std::string_view, 2> kSortDirections{"Asc", "Desc"};
constexpr std::array<std::string_view, 4> kAnnotationKinds{"Highlight", "Note", "Redline",
                                                           "Bookmark"};

// Assigns the value of a reader's result, or returns its error from the enclosing reader.
#define DOROZE_TRY_ASSIGN(out, expr)                              \
  do {                                                            \
    auto try_result_ = (expr);                                    \
    if (!try_result_) return std::move(try_result_).take_error(); \
    out = std::move(*try_result_);                                \
  } while (false)

// The scroll position and the collapsed keys must be present; the other three may be absent or
// null. In the positional form all five elements are needed, with null standing for a value that
// is not set.
Result<ViewState> read_view(const Json& value) {
  static constexpr std::array<std::string_view, 5> names{
      "scroll_position", "collapsed_keys", "column_widths", "sort_column", "sort_direction"};
  auto source = FieldSource::open(value, "ViewState", names, names.size());
  if (!source) return fail(source.error());
  ViewState view;
  const Json* v = nullptr;
  DOROZE_TRY_ASSIGN(v, source->required(0));
  DOROZE_TRY_ASSIGN(view.scroll_position, read_f64(*v));
  DOROZE_TRY_ASSIGN(v, source->required(1));
  DOROZE_TRY_ASSIGN(view.collapsed_keys, read_list<std::string>(*v, read_text));
  // An empty array still counts as a value, so the widths become a present but empty list; only an
  // absent or null field leaves them unset.
  if (source->has_value(2)) {
    DOROZE_TRY_ASSIGN(view.column_widths,
                      read_list<std::uint16_t>(*source->at(2), read_unsigned<std::uint16_t>));
  }
  if (source->has_value(3)) {
    DOROZE_TRY_ASSIGN(view.sort_column, read_unsigned<std::uint32_t>(*source->at(3)));
  }
  if (source->has_value(4)) {
    DOROZE_TRY_ASSIGN(view.sort_direction,
                      read_enum<SortDirection>(*source->at(4), "SortDirection", kSortDirections));
  }
  return view;
}

Result<CoverData> read_cover(const Json& value) {
  static constexpr std::array<std::string_view, 3> names{"color", "image", "gradient"};
  auto source = FieldSource::open(value, "CoverData", names, names.size());
  if (!source) return fail(source.error());
  CoverData cover;
  // Paired with `names` by index, so the two must keep the same order. With no field required, an
  // empty object gives a cover with nothing set.
  std::optional<std::string>* slots[] = {&cover.color, &cover.image, &cover.gradient};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (source->has_value(i)) DOROZE_TRY_ASSIGN(*slots[i], read_text(*source->at(i)));
  }
  return cover;
}

Result<TextAnchor> read_anchor(const Json& value) {
  static constexpr std::array<std::string_view, 5> names{"start_line", "start_char", "end_line",
                                                         "end_char", "context"};
  auto source = FieldSource::open(value, "TextAnchor", names, names.size());
  if (!source) return fail(source.error());
  TextAnchor anchor;
  // Same order as the first four names. The loop stops at 4 because the field after them, the
  // context, is text and is read on its own.
  std::uint32_t* numbers[] = {&anchor.start_line, &anchor.start_char, &anchor.end_line,
                              &anchor.end_char};
  const Json* v = nullptr;
  for (std::size_t i = 0; i < 4; ++i) {
    DOROZE_TRY_ASSIGN(v, source->required(i));
    DOROZE_TRY_ASSIGN(*numbers[i], read_unsigned<std::uint32_t>(*v));
  }
  DOROZE_TRY_ASSIGN(v, source->required(4));
  DOROZE_TRY_ASSIGN(anchor.context, read_text(*v));
  return anchor;
}

// Only the body and the colour may be absent or null. The created and modified times are kept as
// the text that came in and are not parsed as dates.
Result<Annotation> read_annotation(const Json& value) {
  static constexpr std::array<std::string_view, 7> names{"id",    "kind",    "anchor",  "body",
                                                         "color", "created", "modified"};
  auto source = FieldSource::open(value, "Annotation", names, names.size());
  if (!source) return fail(source.error());
  Annotation note;
  const Json* v = nullptr;
  DOROZE_TRY_ASSIGN(v, source->required(0));
  DOROZE_TRY_ASSIGN(note.id, read_text(*v));
  DOROZE_TRY_ASSIGN(v, source->required(1));
  DOROZE_TRY_ASSIGN(note.kind, read_enum<AnnotationKind>(*v, "AnnotationKind", kAnnotationKinds));
  DOROZE_TRY_ASSIGN(v, source->required(2));
  DOROZE_TRY_ASSIGN(note.anchor, read_anchor(*v));
  if (source->has_value(3)) DOROZE_TRY_ASSIGN(note.body, read_text(*source->at(3)));
  if (source->has_value(4)) DOROZE_TRY_ASSIGN(note.color, read_text(*source->at(4)));
  DOROZE_TRY_ASSIGN(v, source->required(5));
  DOROZE_TRY_ASSIGN(note.created, read_text(*v));
  DOROZE_TRY_ASSIGN(v, source->required(6));
  DOROZE_TRY_ASSIGN(note.modified, read_text(*v));
  return note;
}

Json optional_text(const std::optional<std::string>& text) {
  // The key is written with null instead of being left out; has_value treats both alike when the
  // record is read again.
  return text ? Json(*text) : Json(nullptr);
}

template <class E, std::size_t N>
Json enum_json(E value, const std::array<std::string_view, N>& names) {
  // The value must be one the table names, since it is used directly as the index.
  return std::string(names[static_cast<std::size_t>(value)]);
}

Json view_to_json(const ViewState& view) {
  Json out = Json::object();
  out["scroll_position"] = view.scroll_position;
  out["collapsed_keys"] = view.collapsed_keys;
  // Keeps an unset list apart from an empty one: the first is written as null, the second as [],
  // and read_view restores the same difference.
  out["column_widths"] = view.column_widths ? Json(*view.column_widths) : Json(nullptr);
  out["sort_column"] = view.sort_column ? Json(*view.sort_column) : Json(nullptr);
  out["sort_direction"] =
      view.sort_direction ? enum_json(*view.sort_direction, kSortDirections) : Json(nullptr);
  return out;
}

Json annotation_to_json(const Annotation& note) {
  Json anchor = Json::object();
  anchor["start_line"] = note.anchor.start_line;
  anchor["start_char"] = note.anchor.start_char;
  anchor["end_line"] = note.anchor.end_line;
  anchor["end_char"] = note.anchor.end_char;
  anchor["context"] = note.anchor.context;
  Json out = Json::object();
  out["id"] = note.id;
  out["kind"] = enum_json(note.kind, kAnnotationKinds);
  out["anchor"] = std::move(anchor);
  out["body"] = optional_text(note.body);
  out["color"] = optional_text(note.color);
  out["created"] = note.created;
  out["modified"] = note.modified;
  return out;
}

}  // namespace

Json sidecar_to_json(const Sidecar& sidecar) {
  Json out = Json::object();
  out["version"] = sidecar.version;
  out["view"] = sidecar.view ? view_to_json(*sidecar.view) : Json(nullptr);
  Json annotations = Json::array();
  for (const Annotation& note : sidecar.annotations)
    annotations.push_back(annotation_to_json(note));
  out["annotations"] = std::move(annotations);
  // A cover with nothing set is written as an object of three nulls and reads back as a cover,
  // whereas null here reads back as no cover.
  if (sidecar.cover) {
    out["cover"] = Json::object({{"color", optional_text(sidecar.cover->color)},
                                 {"image", optional_text(sidecar.cover->image)},
                                 {"gradient", optional_text(sidecar.cover->gradient)}});
  } else {
    out["cover"] = nullptr;
  }
  return out;
}

// Version and annotations are required, though the annotations may be an empty array. The version
// only has to fit 0 to 255 and is not compared with a known one, so telling versions apart is left
// to the caller.
Result<Sidecar> sidecar_from_json(const Json& value) {
  static constexpr std::array<std::string_view, 4> names{"version", "view", "annotations", "cover"};
  // Positionally the cover may be left off.
  auto source = FieldSource::open(value, "Sidecar", names, 3);
  if (!source) return fail(source.error());
  Sidecar sidecar;
  const Json* v = nullptr;
  DOROZE_TRY_ASSIGN(v, source->required(0));
  DOROZE_TRY_ASSIGN(sidecar.version, read_unsigned<std::uint8_t>(*v));
  if (source->has_value(1)) DOROZE_TRY_ASSIGN(sidecar.view, read_view(*source->at(1)));
  DOROZE_TRY_ASSIGN(v, source->required(2));
  DOROZE_TRY_ASSIGN(sidecar.annotations, read_list<Annotation>(*v, read_annotation));
  if (source->has_value(3)) DOROZE_TRY_ASSIGN(sidecar.cover, read_cover(*source->at(3)));
  return sidecar;
}

Result<Sidecar> sidecar_from_text(std::string_view text) {
  auto parsed = parse_strict(text);
  if (!parsed) return fail(parsed.error());
  // The readers' pointers lead into `parsed`, which lives until this returns. The Sidecar holds
  // its own copies of the text, so it does not depend on the parsed document afterwards.
  return sidecar_from_json(*parsed);
}

#undef DOROZE_TRY_ASSIGN

}  // namespace doroze
