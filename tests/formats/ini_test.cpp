/*
 * Checks how parse_ini splits lines into keys, values and inline comments and files them under
 * sections. Single lines go through entry_of(), which reduces the result to one string, while the
 * grouping test inspects a whole file by index. Both rest on ini(), which unwraps the parsed
 * result, and on show(), which prints an entry.
 */
#include <gtest/gtest.h>

#include "formats/parsers.hpp"

namespace doroze {
namespace {

IniContent ini(std::string_view input) {
  auto parsed = parse_ini(input, "settings.ini");
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? std::get<IniContent>(*parsed) : IniContent{};
}

// An absent comment prints as "none" and an empty one as "#", so "key = ;" gives "key||#" and
// stays distinct from "key =".
std::string show(const IniEntry& e) {
  return e.key + "|" + e.value + "|" + (e.comment ? "#" + *e.comment : "none");
}

// One line, one entry in `global`.
std::string entry_of(std::string_view line) {
  const IniContent got = ini(line);
  // A line that opens a section also gives "no entry", so this string alone does not say that the
  // line was ignored.
  if (got.global.size() != 1 || !got.sections.empty()) return "no entry";
  return show(got.global[0]);
}

TEST(IniParser, SplitsEntriesIntoKeyValueAndInlineComment) {
  // Comment marks are looked for only in the value, so "we#ird;key" stays a key. They need no
  // space before them, which cuts the link at "#part". Quotes shield the marks and stay in the
  // value, but an unclosed quote shields the rest of the line.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"name = Doroze", "name|Doroze|none"},
      {"  spaced  =  out  ", "spaced|out|none"},
      {"url: http://x.org", "url|http://x.org|none"},
      {"a:b = c", "a:b|c|none"},  // "=" wins over an earlier ":"
      {"port = 80 ; default", "port|80|#default"},
      {"port = 80#tight", "port|80|#tight"},
      {"quoted = \"a ; b\" # real", "quoted|\"a ; b\"|#real"},
      {"single = 'x # y'", "single|'x # y'|none"},
      {"title = Bob's place ; gone", "title|Bob's place ; gone|none"},  // an unclosed quote
      {"link = http://x.org/page#part", "link|http://x.org/page|#part"},
      {"we#ird;key = v", "we#ird;key|v|none"},
      {"=", "||none"},
      {"key =", "key||none"},
      {"key = ;", "key||#"},
      {"key = v ;  ", "key|v|#"},
      {"\xEF\xBB\xBFkey = v", "\xEF\xBB\xBFkey|v|none"},
      {"no separator here", "no entry"},
      {"# comment = no", "no entry"},
      {"   ; comment = no", "no entry"},
      {"[", "no entry"},
  };
  for (const auto& [line, entry] : cases) EXPECT_EQ(entry_of(line), entry) << line;
}

TEST(IniParser, GroupsEntriesUnderTheirSectionsInFileOrder) {
  // "[second] ; not a header" is neither a header nor an entry, so "b" still falls under "first".
  // The byte order mark keeps "[bom]" from being a header, which leaves three sections, one with
  // an empty name.
  const IniContent got =
      ini("top = 1\r\n"
          "[ first ]\n"
          "a = 1\n"
          "[second] ; not a header\n"
          "b = 2\n"
          "[]\n"
          "c = 3\n"
          "[first]\n"
          "d = 4\n"
          "\xEF\xBB\xBF[bom]\n");
  ASSERT_EQ(got.global.size(), 1u);
  EXPECT_EQ(show(got.global[0]), "top|1|none");
  ASSERT_EQ(got.sections.size(), 3u);
  EXPECT_EQ(got.sections[0].name, "first");
  ASSERT_EQ(got.sections[0].entries.size(), 2u);
  EXPECT_EQ(show(got.sections[0].entries[1]), "b|2|none");
  EXPECT_EQ(got.sections[1].name, "");
  EXPECT_EQ(show(got.sections[1].entries.at(0)), "c|3|none");
  EXPECT_EQ(got.sections[2].name, "first");  // repeated names stay separate sections
  EXPECT_EQ(got.sections[2].entries.size(), 1u);

  EXPECT_TRUE(ini("").sections.empty());
  // A header with nothing under it still makes a section; at() throws if it is missing.
  EXPECT_TRUE(ini("[only]").sections.at(0).entries.empty());
}

}  // namespace
}  // namespace doroze
