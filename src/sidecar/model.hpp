/*
 * Defines plain value structs, each paired with a constexpr table that the codec finds by argument
 * lookup on Of<T>. The table binds every JSON key to a member pointer, so one declaration drives
 * reading, writing and the type description. Sidecar is the root: it holds an optional ViewState,
 * a list of Annotation, each with its TextAnchor, and an optional CoverData. Field order in a
 * table is part of the format, because a record may also arrive as an array and is written in that
 * order.
 */
#pragma once
// What the program remembers about one document, kept in a small file beside it: the view state
// and, schema only for now, annotations and a cover. The document itself is never written.
// The sidecar file and `save_sidecar` read these records by their tables; an array of the wrong
// length is refused before any of its elements is read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/codec.hpp"

namespace doroze {

enum class SortDirection { Asc, Desc };

// The names stand for the values 0 and 1 by position, so they must follow the order of the
// enumerators; swapping two here would silently exchange their meaning in stored files.
constexpr auto describe(Of<SortDirection>) {
  return enumeration<SortDirection>("SortDirection", "sidecar", "", "Asc", "Desc");
}

enum class AnnotationKind { Highlight, Note, Redline, Bookmark };

// A new kind needs its name at the same position as its enumerator: Redline has value 2 and is
// written as names[2].
constexpr auto describe(Of<AnnotationKind>) {
  return enumeration<AnnotationKind>("AnnotationKind", "sidecar", "", "Highlight", "Note",
                                     "Redline", "Bookmark");
}

struct ViewState {
  // Any finite JSON number is read, an integer included; null is refused because the member is not
  // optional.
  double scroll_position = 0.0;
  std::vector<std::string> collapsed_keys;
  // A single width over 65535 makes the read of the whole record fail, not just of this list.
  std::optional<std::vector<std::uint16_t>> column_widths;
  std::optional<std::uint32_t> sort_column;
  std::optional<SortDirection> sort_direction;

  bool operator==(const ViewState&) const = default;
};

// As an object, only scroll_position and collapsed_keys are required, since a missing optional
// reads as no value. As an array, all five elements must stand, with null for those without a
// value: four elements give "invalid length 4, expected struct ViewState with 5 elements".
constexpr auto describe(Of<ViewState>) {
  using V = ViewState;
  return record<V>("ViewState", "sidecar", "Persisted view state for a document.",
                   field("scroll_position", &V::scroll_position,
                         "Scroll position as a 0.0\u20131.0 percentage."),
                   field("collapsed_keys", &V::collapsed_keys,
                         "JSON/YAML: which key paths are collapsed."),
                   field("column_widths", &V::column_widths, "CSV: per-column pixel widths."),
                   field("sort_column", &V::sort_column, "CSV: which column is sorted."),
                   field("sort_direction", &V::sort_direction, "CSV: sort direction."))
      .length_checked_first();
}

struct CoverData {
  std::optional<std::string> color;
  std::optional<std::string> image;  // relative to the .doroze folder
  std::optional<std::string> gradient;

  bool operator==(const CoverData&) const = default;
};

// Every member is optional, so {} reads as a cover that is present but holds nothing, which
// differs from a null cover in Sidecar.
constexpr auto describe(Of<CoverData>) {
  using C = CoverData;
  return record<C>(
             "CoverData", "sidecar", "Customizable cover/thumbnail data for a document.",
             field("color", &C::color,
                   "User-chosen or generated accent color (hex, e.g. \"#a07840\")."),
             field("image", &C::image, "Optional cover image path (relative to .doroze/ dir)."),
             field("gradient", &C::gradient, "Optional gradient CSS string."))
      .length_checked_first();
}

struct TextAnchor {
  std::uint32_t start_line = 0;
  std::uint32_t start_char = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_char = 0;
  std::string context;

  bool operator==(const TextAnchor&) const = default;
};

// None of the five may be missing or null in either form; the zero defaults above serve only
// anchors built in code.
constexpr auto describe(Of<TextAnchor>) {
  using T = TextAnchor;
  return record<T>("TextAnchor", "sidecar",
                   "Anchors a position in the source document without modifying it.",
                   field("start_line", &T::start_line), field("start_char", &T::start_char),
                   field("end_line", &T::end_line), field("end_char", &T::end_char),
                   field("context", &T::context,
                         "Snippet of surrounding text for re-anchoring if the file changes."))
      .length_checked_first();
}

struct Annotation {
  std::string id;
  // The default never stands in for a missing key: a record without kind is refused.
  AnnotationKind kind = AnnotationKind::Highlight;
  TextAnchor anchor;
  std::optional<std::string> body;
  std::optional<std::string> color;
  std::string created;
  std::string modified;

  bool operator==(const Annotation&) const = default;
};

// Only body and color may be missing from an object. Missing keys are reported in declaration
// order once the present ones are valid, so {"id": "a"} gives "missing field `kind`".
constexpr auto describe(Of<Annotation>) {
  using A = Annotation;
  return record<A>("Annotation", "sidecar", "A non-destructive annotation anchored to source text.",
                   field("id", &A::id), field("kind", &A::kind), field("anchor", &A::anchor),
                   field("body", &A::body), field("color", &A::color),
                   field("created", &A::created), field("modified", &A::modified))
      .length_checked_first();
}

struct Sidecar {
  // write_sidecar stores 1 here whatever the caller set; reading takes any value from 0 to 255.
  std::uint8_t version = 1;
  std::optional<ViewState> view;
  // Not optional, so a document without annotations still needs the key with an empty list.
  std::vector<Annotation> annotations;
  std::optional<CoverData> cover;

  bool operator==(const Sidecar&) const = default;
};

// An array may have three or four elements, as only the trailing cover can be dropped: [1, null,
// []] is read, [1, null] is refused. In an object the optional type alone would already let cover
// be missing; may_be_absent() adds the shorter array and the optional mark in the described type.
constexpr auto describe(Of<Sidecar>) {
  using S = Sidecar;
  return record<S>(
             "Sidecar", "sidecar",
             "Per-document sidecar data. Source files are never modified.\n"
             "All Doroze-specific state lives in .doroze/ directories alongside sources.",
             field("version", &S::version, "Schema version for future migrations."),
             field("view", &S::view, "View state \u2014 how this document was last displayed."),
             field("annotations", &S::annotations,
                   "Non-destructive annotations (future phase, schema-ready)."),
             // The one field a sender may leave out.
             field("cover", &S::cover, "Cover customization for library thumbnails.")
                 .may_be_absent())
      .length_checked_first();
}

}  // namespace doroze
