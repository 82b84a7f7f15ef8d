/*
 * Runs export_html and print_document through the command dispatcher and checks the HTML text that
 * comes back. Each test writes small documents into its own temporary folder, passes a path and
 * perhaps a palette to page(), and searches the returned string for exact fragments or counts
 * them. Several tests run both commands on one document, since both must give the same page or the
 * same error. Where the page must agree with the viewer, the test puts a format registry into the
 * harness and calls open_file too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "feeds/fixtures/no_events.hpp"
#include "feeds/manager.hpp"
#include "formats/registry.hpp"
#include "helpers/command_harness.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Steps one character past each hit, so overlapping matches would count too: aa is found twice in
// aaa.
std::size_t count_of(const std::string& text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class ExportCommands : public ::testing::Test {
 protected:
  testing::Answer page(const std::string& command, const fs::path& path, Json theme = nullptr) {
    return harness_.call(command, {{"path", path.string()}, {"themeJson", theme}});
  }
  testing::CommandHarness harness_;
  TempDir dir_;
};

TEST_F(ExportCommands, PageOfAFixtureDocumentInTheThemesColours) {
  const fs::path doc = dir_.write("Trip plan.md",
                                  "---\n"
                                  "title: \"Tom & <Jerry>'s trip\"\n"
                                  "author: Secret Author\n"
                                  "---\n"
                                  "# Day one\n\n"
                                  "## Intro {#intro}\n\n"
                                  "Text with notes[^a], more[^b] and last[^c].\n\n"
                                  "| Place | Time |\n|---|---|\n| Cafe | 9 |\n\n"
                                  "- [x] pack\n- [ ] go\n\n"
                                  "> quoted\n\n"
                                  "<div class=\"raw\">kept</div>\n\n"
                                  "![map](images/map.png)\n\n"
                                  "[^a]: First.\n\n[^b]: Second.\n\n[^c]: Third.\n\n"
                                  "    Its second paragraph.\n");
  const std::string theme =
      R"J({"content-bg":"#101418","content-heading":"rgb(1, 2, 3)","accent":"#abcdef",)J"
      R"J("content-code-bg":"#202020","chrome-border":"hsl(0 0% 50%)","extra":"#000"})J";
  // The std::string becomes a JSON string, so the palette reaches the command as JSON text inside
  // JSON and not as a nested object.
  auto answer = page("export_html", doc, theme);
  ASSERT_TRUE(answer.ok) << answer.value;
  const std::string html = answer.value.get<std::string>();

  EXPECT_NE(html.find("<title>Tom &amp; &lt;Jerry&gt;'s trip</title>"), std::string::npos);
  EXPECT_EQ(html.find("Secret Author"), std::string::npos);
  EXPECT_NE(html.find("<h1>Day one</h1>"), std::string::npos);
  EXPECT_NE(html.find("<h2>Intro {#intro}</h2>"), std::string::npos);
  EXPECT_EQ(html.find(" id=\"intro\""), std::string::npos);
  for (const char* n : {"1", "2", "3"}) {
    EXPECT_NE(html.find(std::string("<sup class=\"footnote-definition-label\">") + n + "</sup>"),
              std::string::npos)
        << n;
  }
  EXPECT_EQ(count_of(html, "<div class=\"footnote-definition\""), 3u);
  // The div closes only after the second paragraph, so the line indented by four spaces was joined
  // to note c and not made a code block.
  EXPECT_NE(html.find("<p>Third.</p>\n<p>Its second paragraph.</p>\n</div>"), std::string::npos);
  EXPECT_NE(html.find("<th>Place</th>"), std::string::npos);
  EXPECT_NE(html.find("type=\"checkbox\""), std::string::npos);
  EXPECT_NE(html.find("<div class=\"raw\">kept</div>"), std::string::npos);
  EXPECT_NE(html.find("src=\"images/map.png\""), std::string::npos);

  EXPECT_NE(html.find("background: #101418;"), std::string::npos);
  // Exact counts catch a rule that loses its palette colour as well as a new rule that uses it, so
  // a change to the style sheet may have to update these numbers.
  EXPECT_EQ(count_of(html, "rgb(1, 2, 3)"), 3u);
  EXPECT_EQ(count_of(html, "#abcdef"), 3u);               // h3, blockquote border, checkboxes
  EXPECT_EQ(count_of(html, "background: #202020;"), 3u);  // code, pre, th
  EXPECT_NE(html.find("color-mix(in srgb, #202020 40%, transparent)"), std::string::npos);
  EXPECT_EQ(count_of(html, "hsl(0 0% 50%)"), 3u);              // cells, rule, footnotes
  EXPECT_NE(html.find("color: #3c3228;"), std::string::npos);  // untouched key: default
  EXPECT_EQ(html.substr(html.size() - 7), "</html>");

  auto printed = page("print_document", doc, theme);
  EXPECT_EQ(printed.value, answer.value);
}

TEST_F(ExportCommands, PaletteValuesThatAreNotColoursCannotLeaveTheStyleSheet) {
  const fs::path doc = dir_.write("a.md", "hello\n");
  const std::string theme =
      R"J({"content-text":"red}</style><script>alert(1)</script><style>",)J"
      R"J("content-bg":"#fff; background-image: url(http://x/)","accent":"green"})J";
  auto answer = page("export_html", doc, theme);
  ASSERT_TRUE(answer.ok) << answer.value;
  const std::string html = answer.value.get<std::string>();
  EXPECT_EQ(count_of(html, "</style>"), 1u);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("url(http"), std::string::npos);
  // Values are judged one by one: the two refused ones fall back to the default text and
  // background colours, while green from the same palette is used.
  EXPECT_NE(html.find("color: #3c3228;"), std::string::npos);
  EXPECT_NE(html.find("background: #f5efe6;"), std::string::npos);
  EXPECT_NE(html.find("accent-color: green;"), std::string::npos);
}

// The page's cleaner cuts the body where the document's own HTML would swallow what follows,
// so the body says where that HTML is, in the page's string indices (UTF-16 units).
TEST_F(ExportCommands, BodySaysWhereTheDocumentsOwnHtmlIs) {
  // Offsets start after the newline that follows the body tag, and each pair is a start and an end
  // that is not included. The h1 tag takes 0 to 3, the first word and its space 4 to 7, so the
  // opening i tag is 8,11. UTF-8 bytes would give 10 there, as both accented letters take two. The
  // emoji takes two UTF-16 units, 32 and 33, which puts the opening b tag at 35; counted as one
  // character it would be at 34.
  const fs::path doc = dir_.write("raw.md",
                                  "# Été <i>x</i>\n\n"
                                  "Text é 😀 <b>bold</b> here.\n\n"
                                  "<div><xmp>\n\n"
                                  "## After\n");
  auto answer = page("export_html", doc);
  ASSERT_TRUE(answer.ok) << answer.value;
  const std::string html = answer.value.get<std::string>();
  // The last pair, 57 and 68, covers the ten characters of the div and xmp tags plus the newline
  // that ends their line.
  EXPECT_NE(html.find("<body data-raw-html=\"8,11,12,16,35,38,42,46,57,68\">\n"
                      "<h1>Été <i>x</i></h1>\n"
                      "<p>Text é 😀 <b>bold</b> here.</p>\n"
                      "<div><xmp>\n"
                      "<h2>After</h2>\n"),
            std::string::npos)
      << html;
  EXPECT_EQ(page("print_document", doc).value, answer.value);

  // Without raw HTML the body element is the template's own.
  auto plain = page("export_html", dir_.write("plain.md", "# Title\n\n<not html\n"));
  ASSERT_TRUE(plain.ok) << plain.value;
  EXPECT_NE(plain.value.get<std::string>().find("<body>\n<h1>Title</h1>\n<p>&lt;not html</p>\n"),
            std::string::npos);
}

// A stored article's text came from the web: its page tells the front end to embed only the
// pictures of its own folder, however the path to it is written.
TEST_F(ExportCommands, AnArticleOfTheFeedStoreMayEmbedOnlyItsOwnPictures) {
  const fs::path store = dir_.path() / "data" / "feeds";
  harness_.managed().manager = feed_manager_new(store, std::make_unique<const HttpClient>(),
                                                std::make_unique<testing::NoFeedEvents>());
  dir_.write("data/feeds/tech/2024-01-01-a/article.md", "# Entry\n");
  dir_.write("data/feeds/saved/example-com/page/article.md", "# Saved\n");
  // This name begins with the store folder's own name, so comparing paths as plain text would
  // wrongly take it for a part of the store.
  dir_.write("data/feeds-old/article.md", "# Beside\n");
  dir_.write("notes/article.md", "# Notes\n");
  fs::create_directory_symlink(store, dir_.path() / "store-link");
  fs::create_directory_symlink(dir_.path() / "notes", store / "tech" / "notes-link");
  const fs::path base = dir_.path();
  // A path counts as the store's when its written form, with the dot-dot steps worked out, lies in
  // the store, or when the place its links lead to does. So store-link and notes-link are both
  // true. Three steps up from store/tech reach the base folder, so the path that goes on to notes
  // from there is false although it begins with the store's path.
  const struct {
    fs::path path;
    bool own_pictures;
  } cases[] = {
      {store / "tech/2024-01-01-a/article.md", true},
      {store / "saved/example-com/page/article.md", true},
      {base / "notes/../data/feeds/tech/2024-01-01-a/article.md", true},
      {base / "store-link/tech/2024-01-01-a/article.md", true},
      {store / "tech/notes-link/article.md", true},
      {base / "notes/article.md", false},
      {store / "tech/../../../notes/article.md", false},
      {base / "data/feeds-old/article.md", false},
  };
  for (const auto& c : cases) {
    for (const char* command : {"export_html", "print_document"}) {
      auto answer = page(command, c.path);
      ASSERT_TRUE(answer.ok) << answer.value;
      const std::string html = answer.value.get<std::string>();
      EXPECT_NE(html.find(c.own_pictures ? "<body data-own-pictures>\n<h1>" : "<body>\n<h1>"),
                std::string::npos)
          << command << " " << c.path;
      // Searches the whole page, so a false case may not carry the mark anywhere, and not just not
      // in its body tag.
      EXPECT_EQ(html.find("data-own-pictures") != std::string::npos, c.own_pictures)
          << command << " " << c.path;
    }
  }

  // The mark follows the raw HTML offsets, the order the page reads them in.
  auto raw = page("export_html", dir_.write("data/feeds/tech/b/article.md", "<b>x</b>\n"));
  ASSERT_TRUE(raw.ok) << raw.value;
  // The p tag takes 0 to 2, so the opening b tag is 3,6, the x stands at 6 and the closing tag is
  // 7,11.
  EXPECT_NE(
      raw.value.get<std::string>().find("<body data-raw-html=\"3,6,7,11\" data-own-pictures>"),
      std::string::npos)
      << raw.value;
}

// Without frontmatter the title is the file name less its last extension only. An empty document
// still gives a complete page.
TEST_F(ExportCommands, EmptyDocumentTitledByItsFileName) {
  auto answer = page("export_html", dir_.write("archive.tar.md", ""));
  ASSERT_TRUE(answer.ok) << answer.value;
  const std::string html = answer.value.get<std::string>();
  EXPECT_NE(html.find("<title>archive.tar</title>"), std::string::npos);
  EXPECT_NE(html.find("<body>\n\n</body>\n</html>"), std::string::npos);
}

TEST_F(ExportCommands, TitleReadsFrontmatterAsTheViewerDoes) {
  const fs::path doc = dir_.write("quoted.md", "---\ntitle: \"Say \\\"hi\\\"\"\n---\nBody\n");
  harness_.managed().registry = std::make_shared<const FormatRegistry>(new_format_registry());
  auto viewed = harness_.call("open_file", {{"path", doc.string()}});
  ASSERT_TRUE(viewed.ok) << viewed.value;
  EXPECT_EQ(viewed.value["data"]["frontmatter"]["title"], "Say \"hi\"");
  for (const char* command : {"export_html", "print_document"}) {
    auto answer = page(command, doc);
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_NE(answer.value.get<std::string>().find("<title>Say &quot;hi&quot;</title>"),
              std::string::npos)
        << command;
  }
}

// A document saved with a byte-order mark is exported as the viewer shows it: the mark is no
// part of its text, so its frontmatter and first heading are read.
TEST_F(ExportCommands, ADocumentWithAByteOrderMarkExportsAsItIsViewed) {
  const fs::path doc = dir_.write("marked.md", "\xEF\xBB\xBF---\ntitle: Marked\n---\n# Heading\n");
  harness_.managed().registry = std::make_shared<const FormatRegistry>(new_format_registry());
  auto viewed = harness_.call("open_file", {{"path", doc.string()}});
  ASSERT_TRUE(viewed.ok) << viewed.value;
  EXPECT_EQ(viewed.value["data"]["frontmatter"]["title"], "Marked");
  auto answer = page("export_html", doc);
  ASSERT_TRUE(answer.ok) << answer.value;
  const std::string html = answer.value.get<std::string>();
  EXPECT_NE(html.find("<title>Marked</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Heading</h1>"), std::string::npos);
  EXPECT_EQ(html.find("\xEF\xBB\xBF"), std::string::npos);
}

TEST_F(ExportCommands, ReadAndDecodeFailuresAnswerAtOnceAndAlike) {
  const fs::path fifo = dir_.path() / "pipe.md";
  // No process opens the other end of this pipe, so a plain blocking open for reading would wait
  // forever, and /dev/zero below never ends. Both have to be refused by the kind of file, not by
  // the outcome of a read.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The path with a NUL begins with the name of an existing file, so a call that stopped at the
  // NUL would read real.md and give no error. In the last two cases the index is the offset of the
  // first bad byte, 3 after abc: FF can start no sequence, while E2 80 begins a three-byte one
  // that the file cuts off.
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir_.path(), "Failed to read file: Is a directory (os error 21)"},
      {fifo, "Failed to read file: not a regular file"},
      {"/dev/zero", "Failed to read file: not a regular file"},
      {dir_.path() / "none.md", "Failed to read file: No such file or directory (os error 2)"},
      {(dir_.write("real.md", "# x").string() + std::string(1, '\0') + ".md"),
       "Failed to read file: Invalid argument (os error 22)"},
      {dir_.write("bad.md", "abc\xff"),
       "UTF-8 decode failed: invalid utf-8 sequence of 1 bytes from index 3"},
      {dir_.write("cut.md", "abc\xe2\x80"),
       "UTF-8 decode failed: incomplete utf-8 byte sequence from index 3"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"export_html", "print_document"}) {
      EXPECT_EQ(page(command, c.path).error(), c.error) << command << " " << c.path;
    }
  }
}

}  // namespace
}  // namespace doroze
