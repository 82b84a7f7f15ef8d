#include "commands/type_collection.hpp"

namespace doroze {

void describe_formats_types(TypeCollection& types) {
  types.placeholder("ParsedContent", "formats");
  types.placeholder("TocEntry", "formats");
  types.placeholder("Frontmatter", "formats");
  types.placeholder("FountainElement", "formats");
  types.placeholder("IniSection", "formats");
  types.placeholder("IniEntry", "formats");
  types.placeholder("FormatInfo", "formats");
}

}  // namespace doroze
