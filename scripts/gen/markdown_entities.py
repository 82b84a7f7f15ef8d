#!/usr/bin/env python3
"""Writes src/formats/markdown_entities.cpp, the table of HTML5 named character references.

The names and texts come from the WHATWG list as Python's standard library ships it
(html.entities.html5); only the names written with their closing ";" are kept.

    python3 scripts/gen/markdown_entities.py           # rewrite the file
    python3 scripts/gen/markdown_entities.py --check   # exit 1 when the file differs
"""

import html.entities
import pathlib
import sys

sys.dont_write_bytecode = True  # the tests run this; the source tree stays as it is
from generated_file import write_or_check  # noqa: E402

OUTPUT = pathlib.Path(__file__).resolve().parents[2] / "src/formats/markdown_entities.cpp"

HEAD = """\
// Named character references of HTML5, generated from the WHATWG list; do not edit.
// Regenerate with: python3 scripts/gen/markdown_entities.py
#include "formats/markdown_entities.hpp"

#include <algorithm>
#include <iterator>

namespace doroze::markdown {
namespace {

struct NamedEntity {
  std::string_view name;
  std::string_view text;
};

// Sorted by name, so a lookup is a binary search.
constexpr NamedEntity kEntities[] = {
"""

TAIL = """\
};

}  // namespace

std::optional<std::string_view> named_entity(std::string_view name) {
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const NamedEntity& e, std::string_view n) { return e.name < n; });
  if (it == std::end(kEntities) || it->name != name) return std::nullopt;
  return it->text;
}

}  // namespace doroze::markdown
"""


def c_string(text):
    """A C++ string literal: printable ASCII as it is, every other byte as a three-digit octal
    escape (which can never run into the character after it)."""
    out = []
    for byte in text.encode("utf-8"):
        if 0x20 <= byte < 0x7F and chr(byte) not in '"\\':
            out.append(chr(byte))
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def source():
    entities = {name[:-1]: text for name, text in html.entities.html5.items() if name.endswith(";")}
    rows = "".join(
        "    {%s, %s},\n" % (c_string(name), c_string(entities[name]))
        for name in sorted(entities, key=lambda n: n.encode("utf-8"))
    )
    return HEAD + rows + TAIL


def main():
    return write_or_check(OUTPUT, source())


if __name__ == "__main__":
    sys.exit(main())
