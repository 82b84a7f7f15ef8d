#pragma once
// What the program remembers about one document, kept in a small file beside it: the view state
// and, schema only for now, annotations and a cover. The document itself is never written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace doroze {

enum class SortDirection { Asc, Desc };

enum class AnnotationKind { Highlight, Note, Redline, Bookmark };

struct ViewState {
  double scroll_position = 0.0;
  std::vector<std::string> collapsed_keys;
  std::optional<std::vector<std::uint16_t>> column_widths;
  std::optional<std::uint32_t> sort_column;
  std::optional<SortDirection> sort_direction;

  bool operator==(const ViewState&) const = default;
};

struct CoverData {
  std::optional<std::string> color;
  std::optional<std::string> image;  // relative to the .doroze folder
  std::optional<std::string> gradient;

  bool operator==(const CoverData&) const = default;
};

struct TextAnchor {
  std::uint32_t start_line = 0;
  std::uint32_t start_char = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_char = 0;
  std::string context;

  bool operator==(const TextAnchor&) const = default;
};

struct Annotation {
  std::string id;
  AnnotationKind kind = AnnotationKind::Highlight;
  TextAnchor anchor;
  std::optional<std::string> body;
  std::optional<std::string> color;
  std::string created;
  std::string modified;

  bool operator==(const Annotation&) const = default;
};

struct Sidecar {
  std::uint8_t version = 1;
  std::optional<ViewState> view;
  std::vector<Annotation> annotations;
  std::optional<CoverData> cover;

  bool operator==(const Sidecar&) const = default;
};

}  // namespace doroze
