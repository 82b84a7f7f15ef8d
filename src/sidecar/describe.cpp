/*
 * Registers the sidecar's records and enums in a type collection as hand-written lists of key,
 * type expression and doc text. The lists are not derived from the structs: a type expression is a
 * plain string, so a changed member, integer width or variant name in sidecar/model.hpp has to be
 * repeated here, and the compiler reports no mismatch. Records refer to one another by registered
 * name, from Sidecar down to TextAnchor.
 */
#include "commands/type_collection.hpp"

namespace doroze {

void describe_sidecar_types(TypeCollection& types) {
  constexpr std::string_view kModule = "sidecar";
  // Two kinds of optional meet here: view has an optional type under a plain key, while cover has
  // the optional type and the `?` on its key, matching may_be_absent() in its codec table.
  types.record("Sidecar", kModule,
               "Per-document sidecar data. Source files are never modified.\n"
               "All Doroze-specific state lives in .doroze/ directories alongside sources.",
               {
                   {"version", "u8", "Schema version for future migrations."},
                   {"view", "optional<ViewState>",
                    "View state \u2014 how this document was last displayed."},
                   {"annotations", "list<Annotation>",
                    "Non-destructive annotations (future phase, schema-ready)."},
                   // The one field a sender may leave out.
                   {"cover?", "optional<CoverData>", "Cover customization for library thumbnails."},
               });
  // An optional around a list keeps two states apart: null column_widths means no widths are held,
  // [] means a list that is empty.
  types.record("ViewState", kModule, "Persisted view state for a document.",
               {
                   {"scroll_position", "f64", "Scroll position as a 0.0\u20131.0 percentage."},
                   {"collapsed_keys", "list<text>", "JSON/YAML: which key paths are collapsed."},
                   {"column_widths", "optional<list<u16>>", "CSV: per-column pixel widths."},
                   {"sort_column", "optional<u32>", "CSV: which column is sorted."},
                   {"sort_direction", "optional<SortDirection>", "CSV: sort direction."},
               });
  // The spelling matters, since the codec compares names byte for byte: "Asc" is read, "asc" is
  // refused.
  types.string_enum("SortDirection", kModule, "", {"Asc", "Desc"});
  types.record(
      "CoverData", kModule, "Customizable cover/thumbnail data for a document.",
      {
          {"color", "optional<text>",
           "User-chosen or generated accent color (hex, e.g. \"#a07840\")."},
          {"image", "optional<text>", "Optional cover image path (relative to .doroze/ dir)."},
          {"gradient", "optional<text>", "Optional gradient CSS string."},
      });
  types.record("Annotation", kModule, "A non-destructive annotation anchored to source text.",
               {
                   {"id", "text", ""},
                   {"kind", "AnnotationKind", ""},
                   {"anchor", "TextAnchor", ""},
                   {"body", "optional<text>", ""},
                   {"color", "optional<text>", ""},
                   {"created", "text", ""},
                   {"modified", "text", ""},
               });
  // Keep these names equal to those in the AnnotationKind table, which decides what is read and
  // written.
  types.string_enum("AnnotationKind", kModule, "", {"Highlight", "Note", "Redline", "Bookmark"});
  types.record(
      "TextAnchor", kModule, "Anchors a position in the source document without modifying it.",
      {
          {"start_line", "u32", ""},
          {"start_char", "u32", ""},
          {"end_line", "u32", ""},
          {"end_char", "u32", ""},
          {"context", "text", "Snippet of surrounding text for re-anchoring if the file changes."},
      });
}

}  // namespace doroze
