/*
 * Checks how a path leads to a format handler and what all handlers have in common. Lookup tests
 * go through `detected`, which turns the result of detect_format into an id; the others walk the
 * registry's handlers or call a handler's parse and parse_own on bytes. Several checks rely on the
 * fixed order of the registry, by index. The last test checks that start-up puts such a registry
 * into the managed state.
 */
#include "formats/registry.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app/startup.hpp"
#include "commands/state.hpp"
#include "support/byte_order_mark.hpp"

namespace doroze {
namespace {

// A null handler means that no format serves the path; it becomes "none" so that hits and misses
// fit in one table.
std::string detected(const FormatRegistry& registry, std::string_view path) {
  const FormatHandler* handler = detect_format(registry, path);
  return handler == nullptr ? "none" : std::string(handler->id());
}

// Both slash and backslash separate folders, so the dot in "C:\my.docs\readme" belongs to a folder
// and does not count. A dot that starts the name begins no extension: ".env" is "none" while
// "production.env" is "ini". In "..md" the last dot is the second one, which leaves "md" as the
// extension. A trailing separator or "/." is passed over, but a final ".." names no file.
TEST(FormatDetection, JudgesTheLowerCasedLastExtensionOfTheFileNameOnly) {
  const FormatRegistry registry = new_format_registry();
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"README.MD", "markdown"},
      {"Notes.Md", "markdown"},
      {"guide.markdown", "markdown"},
      {"server.LOG", "plaintext"},
      {"data.tsv", "csv"},
      {"settings.properties", "ini"},
      {"page.xhtml", "code"},
      {"icon.svg", "code"},
      {"archive.tar.gz", "none"},
      {"photo.JPG", "none"},
      {"module.mts", "none"},
      {".env", "none"},
      {"production.env", "ini"},
      {".env.local", "none"},
      {"Makefile", "none"},
      {"Dockerfile", "none"},
      {"README", "none"},
      {"build.makefile", "code"},
      {"app.dockerfile", "code"},
      {"notes.", "none"},
      {"C:\\my.docs\\readme", "none"},
      {"C:/docs/a.md", "markdown"},
      {"C:\\docs\\a.md", "markdown"},
      {"C:\\docs\\notes.md\\", "markdown"},
      {"/home/u/notes.md/.", "markdown"},
      {"/home/u/notes.md/..", "none"},
      {"..", "none"},
      {"", "none"},
      {"/", "none"},
      {"..md", "markdown"},
      {"script.FOUNTAIN", "fountain"},
      {"data.GeoJSON", "json"},
      {"config.yml", "yaml"},
      {"\xC3\x89T\xC3\x89.\xC3\x89", "none"},  // É.É lower-cases to é, which nothing serves
      {"bad.m\xFF", "none"},                   // not valid text
  };
  for (const auto& [path, id] : cases) EXPECT_EQ(detected(registry, path), id) << path;
}

// The three bytes E2 84 AA are U+212A in UTF-8. Lower-casing only ASCII letters would leave them
// alone and miss the extension "kts".
TEST(FormatDetection, LowerCasesNonAsciiExtensionsByTheUnicodeMapping) {
  const FormatRegistry registry = new_format_registry();
  // U+212A KELVIN SIGN lower-cases to "k": "\u212Ats" is not "kts"'s upper case in ASCII, yet
  // the Unicode lower-case mapping sends it there.
  EXPECT_EQ(detected(registry, "build.\xE2\x84\xAAts"), "code");
}

// Position is part of what is checked: row i must match ids[i], names[i] and icons[i]. A handler
// added or moved needs all three arrays changed, and the uses of a fixed index in this file too.
TEST(FormatRegistry, ListsTheEightHandlersWithTheirRowsInRegistryOrder) {
  const FormatRegistry registry = new_format_registry();
  const std::vector<FormatInfo> rows = format_infos(registry);
  // Stops the test on a wrong count, since the loop below uses the row index on arrays of eight
  // entries.
  ASSERT_EQ(rows.size(), 8u);
  const char* ids[] = {"plaintext", "markdown", "csv", "json", "yaml", "fountain", "ini", "code"};
  const char* names[] = {"Plain Text", "Markdown", "CSV", "JSON",
                         "YAML",       "Fountain", "INI", "Source Code"};
  const char* icons[] = {"file-text", "file-text",    "table",    "braces",
                         "file-code", "clapperboard", "settings", "code"};
  // The set drops duplicates while `total` counts each listing. Both must reach 81, so no
  // extension is listed twice; if one were repeated among 81 listings, the set would hold only 80.
  std::set<std::string> every_extension;
  std::size_t total = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_EQ(rows[i].name, names[i]);
    EXPECT_EQ(rows[i].icon, icons[i]);
    for (const auto& e : rows[i].extensions) {
      every_extension.insert(e);
      // Every listed extension detects its own handler.
      EXPECT_EQ(detected(registry, "x." + e), ids[i]) << e;
    }
    total += rows[i].extensions.size();
  }
  EXPECT_EQ(total, 81u);
  EXPECT_EQ(every_extension.size(), 81u);
  // Row 7 is the code handler, which holds 60 of the 81 extensions and leaves 21 to the other
  // seven. Its first and last entries pin the order of the list.
  EXPECT_EQ(rows[7].extensions.size(), 60u);
  EXPECT_EQ(rows[7].extensions.front(), "rs");
  EXPECT_EQ(rows[7].extensions.back(), "rkt");
  EXPECT_EQ(to_compact(to_json(rows[2])),
            R"({"id":"csv","name":"CSV","extensions":["csv","tsv"],"icon":"table"})");
}

TEST(FormatRegistry, HandlersDecodeStrictlyWithTheDecodersDescription) {
  const FormatRegistry registry = new_format_registry();
  // The literal is split because a hex escape takes in every hex digit that follows, and "e" and
  // "f" are such digits. "abcd" fills bytes 0 to 3, so the invalid byte is at index 4.
  const std::string bytes = std::string("abcd\xFF") + "efg";
  for (const auto& handler : registry.handlers()) {
    // Each handler is called directly, with a file name made from its own first extension.
    const auto parsed =
        handler->parse(bytes, std::string("file.") + std::string(handler->extensions()[0]));
    ASSERT_FALSE(parsed.ok()) << handler->id();
    const std::string description = "invalid utf-8 sequence of 1 bytes from index 4";
    // Plain text puts its own words before the decoder's description; the other handlers pass it
    // on behind the common prefix alone.
    if (handler->id() == "plaintext") {
      EXPECT_EQ(parsed.error(), "encoding error: UTF-8 decode failed: " + description);
    } else {
      EXPECT_EQ(parsed.error(), "encoding error: " + description) << handler->id();
    }
  }
  // Index 3 is the JSON handler. The bracket and the quote are bytes 0 and 1, then a three-byte
  // character breaks off after two bytes at the end of the input. That is reported as incomplete,
  // from index 2, and without a length.
  const auto cut = registry.handlers()[3]->parse("[\"\xE2\x82", "a.json");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "encoding error: incomplete utf-8 byte sequence from index 2");
}

// A leading byte-order mark is no part of a document: every format reads the text after it,
// through both of a handler's parses, exactly as it reads the same file saved without one.
TEST(FormatRegistry, EveryFormatDropsALeadingByteOrderMark) {
  const FormatRegistry registry = new_format_registry();
  // Several of these texts depend on what stands at their very start, such as a heading sign, a
  // frontmatter fence or a section bracket, where a mark left in place would change the reading.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"README.md", "# Title\n\nText with a note[^1].\n\n[^1]: The note.\n"},
      {"README.md", "---\ntitle: Front\n---\n# Title\n"},
      {"notes.txt", "first line\r\nsecond\n"},
      {"data.csv", "name,age\nAda,36\n"},
      {"data.json", "{\"a\": [1, 2]}"},
      {"stack.yaml", "# licence\n---\na: 1\n---\nb: 2\n"},
      {"script.fountain", "INT. HOUSE - DAY\n\nShe waits.\n"},
      {"setup.ini", "[section]\nkey = value\n"},
      {"main.rs", "fn main() {}\n"},
  };
  for (const auto& [path, text] : cases) {
    const FormatHandler* handler = detect_format(registry, path);
    ASSERT_NE(handler, nullptr) << path;
    auto plain = handler->parse(text, path);
    ASSERT_TRUE(plain.ok()) << path << ": " << plain.error();
    // The result for the unmarked text is the reference for both parses below, so this test needs
    // no literal output of its own.
    const std::string expected = to_compact(to_json(std::move(*plain)));
    std::string marked = std::string(kByteOrderMark) + std::string(text);
    auto read = handler->parse(marked, path);
    ASSERT_TRUE(read.ok()) << path << ": " << read.error();
    EXPECT_EQ(to_compact(to_json(std::move(*read))), expected) << path;
    auto own = handler->parse_own(marked, path);
    ASSERT_TRUE(own.ok()) << path << ": " << own.error();
    EXPECT_EQ(to_compact(to_json(std::move(*own))), expected) << path;
  }
  // Only the first mark goes: a second one is text.
  const FormatHandler* plaintext = detect_format(registry, "a.txt");
  // Two marks make six bytes; the first three are dropped and the other three stay in front of the
  // "x".
  auto twice = plaintext->parse("\xEF\xBB\xBF\xEF\xBB\xBFx", "a.txt");
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(std::get<PlaintextContent>(*twice).text, "\xEF\xBB\xBFx");
}

TEST(FormatRegistry, IsRegisteredAsManagedStateAtStartUp) {
  ManagedState managed;
  register_formats_state(managed);
  ASSERT_NE(managed.registry, nullptr);
  EXPECT_EQ(managed.registry->handlers().size(), 8u);
}

}  // namespace
}  // namespace doroze
