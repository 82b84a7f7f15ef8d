/*
 * Holds the parts of the codec that need no template: the fault texts, the readers of single
 * values, and the look-up of enum names and union tags. Each reader returns an empty Fault when it
 * took the value and otherwise the reason, and callers use the output only in the first case. The
 * templates in the header call these per field, element or variant and pass the first fault up
 * unchanged, so the texts built here are what a failed read finally reports.
 */
#include "support/codec.hpp"

#include <fmt/format.h>

#include <cmath>

namespace doroze {

namespace codec_text {

// For a value of the wrong JSON kind; invalid_value is for the right kind with content that does
// not fit. For a u8, "1" is an invalid type and 256 an invalid value.
std::string invalid_type(const Json& value, std::string_view what) {
  return fmt::format("invalid type: {}, expected {}", json_kind(value), what);
}

std::string invalid_value(const Json& value, std::string_view what) {
  return fmt::format("invalid value: {}, expected {}", json_kind(value), what);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string names_or(const std::string_view* names, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // The first name is tested before the last, so a single name gets no separator at all.
    out += fmt::format("{}`{}`", i == 0 ? "" : i + 1 == count ? " or " : ", ", names[i]);
  }
  return out;
}

std::string names_one_of(const std::string_view* names, std::size_t count) {
  std::string out = "one of ";
  for (std::size_t i = 0; i < count; ++i)
    out += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
  return out;
}

}  // namespace codec_text

Fault Codec<std::string>::read(const Json& value, std::string& out) {
  if (!value.is_string()) return codec_text::invalid_type(value, "a string");
  out = value.get_ref<const std::string&>();
  return std::nullopt;
}

Fault Codec<bool>::read(const Json& value, bool& out) {
  if (!value.is_boolean()) return codec_text::invalid_type(value, "a boolean");
  out = value.get<bool>();
  return std::nullopt;
}

Fault Codec<std::int32_t>::read(const Json& value, std::int32_t& out) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // Unsigned numbers are compared as 64-bit unsigned before any conversion: 18446744073709551615
  // turned into a signed integer would become -1 and pass the range check.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(kMax)) {
      return codec_text::invalid_value(value, "i32");
    }
  } else if (!value.is_number_integer()) {
    // A number with a fraction part ends up here too, so 5.0 is refused although its value is
    // whole.
    return codec_text::invalid_type(value, "i32");
  } else if (value.get<std::int64_t>() < kMin || value.get<std::int64_t>() > kMax) {
    return codec_text::invalid_value(value, "i32");
  }
  out = static_cast<std::int32_t>(value.get<std::int64_t>());
  return std::nullopt;
}

Fault Codec<float>::read(const Json& value, float& out) {
  if (!value.is_number()) return codec_text::invalid_type(value, "f32");
  const double d = value.get<double>();
  // Finite doubles from here up round to infinity as floats, which has no JSON form.
  const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  // The limit is the midpoint between the largest float, 2^128 - 2^104, and 2^128. A double
  // exactly on it rounds to infinity as well, hence >= and not >.
  if (!std::isfinite(d) || std::fabs(d) >= limit) return codec_text::invalid_value(value, "f32");
  out = static_cast<float>(d);
  return std::nullopt;
}

Fault Codec<double>::read(const Json& value, double& out) {
  if (!value.is_number()) return codec_text::invalid_type(value, "f64");
  // Integers are accepted and rounded to the nearest double: 9007199254740993 becomes
  // 9007199254740992.
  const double d = value.get<double>();
  // Infinity and NaN have no JSON form, so they could not be written back.
  if (!std::isfinite(d)) return fmt::format("invalid value: {}, expected f64", d);
  out = d;
  return std::nullopt;
}

Fault Codec<Unit>::read(const Json& value, Unit&) {
  if (!value.is_null()) return codec_text::invalid_type(value, "unit");
  return std::nullopt;
}

namespace codec_detail {

std::string Expected::text() const {
  if (owner.empty()) return fmt::format("{} {}", kind, name);
  return fmt::format("{} {}::{}", kind, owner, name);
}

// `fields` is the full count even when trailing fields may be left out: a Sidecar array of two
// reports "with 4 elements", though three would be taken.
std::string wrong_length(std::size_t got, const Expected& what, std::size_t fields) {
  return fmt::format("invalid length {}, expected {} with {} elements", got, what.text(), fields);
}

// Used for records read in order, after all their fields were taken; records whose length is
// checked first report extra elements through wrong_length.
std::string too_many_elements(std::size_t got) {
  return fmt::format("invalid length {}, expected fewer elements in array", got);
}

// `max` is the limit of the caller's width, which makes its narrowing cast lossless: with 255 for
// a u8, 255 is taken and 256 refused.
Fault read_unsigned(const Json& value, std::uint64_t max, std::string_view what,
                    std::uint64_t& out) {
  // A non-negative value held as a signed integer (built in code, not parsed) is taken too.
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    const auto n = value.get<std::uint64_t>();
    if (n > max) return codec_text::invalid_value(value, what);
    out = n;
    return std::nullopt;
  }
  // Only negative integers get this far, so -1 is an invalid value while 1.5 or a text is an
  // invalid type.
  if (value.is_number_integer()) return codec_text::invalid_value(value, what);
  return codec_text::invalid_type(value, what);
}

namespace {

// Names match exactly, case included. `index` is the position in the list, which callers use as
// the enum value or the variant's alternative, and it stays untouched when no name matches.
Fault find_name(std::string_view name, const std::string_view* names, std::size_t count,
                std::size_t& index) {
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i] == name) {
      index = i;
      return std::nullopt;
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", name, codec_text::names_or(names, count));
}

}  // namespace

Fault read_enum_name(const Json& value, const std::string_view* names, std::size_t count,
                     EnumForm form, std::string_view expecting, std::size_t& index) {
  if (form == EnumForm::NameOnly) {
    if (!value.is_string()) return codec_text::invalid_type(value, expecting);
    const std::string& name = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < count; ++i) {
      if (names[i] == name) {
        index = i;
        return std::nullopt;
      }
    }
    // Dumping the name as JSON puts it in double quotes and escapes it, unlike the backticks
    // find_name uses for the other form.
    return fmt::format("unknown variant {}, expected {}", Json(name).dump(),
                       codec_text::names_one_of(names, count));
  }
  if (value.is_string()) return find_name(value.get_ref<const std::string&>(), names, count, index);
  if (value.is_object()) {
    // An empty object is refused here as well, so the entry read next exists.
    if (value.size() != 1) return std::string("invalid value: map, expected map with a single key");
    const auto only = value.begin();
    // The name is judged before its content: {"Up": 5} for a SortDirection reports the unknown
    // variant, {"Asc": 5} the value that is not null.
    if (auto fault = find_name(only.key(), names, count, index)) return fault;
    if (!only.value().is_null()) return codec_text::invalid_type(only.value(), "unit");
    return std::nullopt;
  }
  return codec_text::invalid_type(value, "string or map");
}

// Only picks the variant; its fields are read afterwards by the caller through `index`. A missing
// tag, a tag that is not a string and an unknown name each have their own text, and nothing of the
// content is looked at before the tag is settled.
Fault read_union_tag(const Json& value, std::string_view tag, const Expected& what,
                     const std::string_view* names, std::size_t count, std::size_t& index) {
  if (!value.is_object()) return codec_text::invalid_type(value, what.text());
  const auto it = value.find(tag);
  if (it == value.end()) return codec_text::missing_field(tag);
  if (!it->is_string()) return codec_text::invalid_type(*it, "a variant name");
  return find_name(it->get_ref<const std::string&>(), names, count, index);
}

}  // namespace codec_detail

}  // namespace doroze
