/*
 * Checks how Claude documents are found below a home folder: Markdown entries in .claude/plans are
 * counted, and project folders whose memory folder holds Markdown are listed under a readable
 * name. Tests build a small tree in a temporary folder, pass it to detect_claude_docs_in and
 * compare the ClaudeDocsInfo that comes back. The naming rule is tested on plain strings, and the
 * last test covers the variant that finds the home folder through the environment.
 */
#include "config/claude_docs.hpp"

#include <gtest/gtest.h>

#include <set>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {
namespace fs = std::filesystem;

TEST(ClaudeDocs, DisplayNamesOfProjectFolders) {
  // Folder names are paths with `-` as separator, and the last two parts are shown:
  // `-Users-ana-work-web-shop` gives `web/shop`. A hyphen inside a name cannot be told from a
  // separator, so the folder of `my-app` shows as `my/app`. Letter case counts: `-users-ana-x`
  // keeps the account name and gives `ana/x`, while `--Users-ana--x` gives `x`.
  const std::pair<const char*, const char*> cases[] = {
      {"-Users-ana-code-atlas", "code/atlas"},
      {"-Users-ana-work-web-shop", "web/shop"},
      {"-Users-ana", "ana"},
      {"-Users-ana-", ""},
      {"C--Users-ana-code-atlas", "code/atlas"},
      {"--Users-ana--x", "x"},
      {"-Users-ana-my-app", "my/app"},
      {"-Users-ana-atlas-.claude-worktrees-fix", "atlas/fix"},
      {"Users-", ""},
      {"atlas", "atlas"},
      {"claude-notes", "claude/notes"},
      {"-Users-ana-app--claude-worktrees-fix", "/fix"},
      {"claude-worktrees-claude", ""},
      {"", ""},
      {"-home-ana-code-atlas", "code/atlas"},
      {"-users-ana-x", "ana/x"},
  };
  for (const auto& [folder, shown] : cases) {
    EXPECT_EQ(claude_project_display_name(folder), shown) << folder;
  }
}

TEST(ClaudeDocs, WithoutAClaudeFolderNothingIsAvailable) {
  testing::TempDir home;
  EXPECT_EQ(detect_claude_docs_in(home.path()), ClaudeDocsInfo{});
  // The text comparison pins the key order, and shows that an empty result still carries its four
  // keys.
  EXPECT_EQ(to_json(ClaudeDocsInfo{}).dump(),
            R"({"available":false,"plans_path":"","plans_count":0,"memories":[]})");
}

TEST(ClaudeDocs, AClaudeFolderWithoutPlansStillNamesThePlansFolder) {
  testing::TempDir home;
  fs::create_directories(home.path() / ".claude");
  const ClaudeDocsInfo info = detect_claude_docs_in(home.path());
  EXPECT_TRUE(info.available);
  // The path is reported although no such folder exists, so a caller cannot take a filled-in path
  // as proof that there are plans.
  EXPECT_EQ(info.plans_path, (home.path() / ".claude" / "plans").string());
  EXPECT_EQ(info.plans_count, 0u);
  EXPECT_TRUE(info.memories.empty());
}

TEST(ClaudeDocs, CountsMarkdownEntriesByNameOnly) {
  testing::TempDir home;
  for (const char* name : {"a.md", "b.MD", ".md", "c.md.txt", "..md", "notes"}) {
    home.write(std::string(".claude/plans/") + name, "x");
  }
  // A folder counts too, because the entry's name decides and not its type. The three that count
  // are `a.md`, `..md` and this one; `b.MD` fails on letter case, and `.md` is a name without an
  // extension.
  fs::create_directories(home.path() / ".claude/plans/d.md");
  home.write(".claude/plans/deep/e.md", "x");  // not counted: only direct entries
  // ..md has the extension "md": its last dot does not open the name.
  EXPECT_EQ(detect_claude_docs_in(home.path()).plans_count, 3u);
}

TEST(ClaudeDocs, ListsProjectsWhoseMemoryHoldsMarkdown) {
  testing::TempDir home;
  const fs::path projects = home.path() / ".claude" / "projects";
  home.write(".claude/projects/-Users-ana-code-atlas/memory/one.md", "x");
  home.write(".claude/projects/-Users-ana-code-atlas/memory/two.md", "x");
  home.write(".claude/projects/-Users-ana-work-web-shop/memory/only.md", "x");
  // From here on come five entries that must be skipped without ending the scan: no Markdown, an
  // empty memory folder, none at all, a file in its place, and a stray file among the projects.
  home.write(".claude/projects/-Users-ana-txt-only/memory/notes.txt", "x");
  fs::create_directories(projects / "-Users-ana-empty/memory");
  home.write(".claude/projects/-Users-ana-no-memory/session.jsonl", "x");
  home.write(".claude/projects/-Users-ana-memory-file/memory", "a file, not a folder");
  home.write(".claude/projects/stray.md", "x");

  const ClaudeDocsInfo info = detect_claude_docs_in(home.path());
  ASSERT_EQ(info.memories.size(), 2u);
  // Directory iteration has no defined order, so the results are compared as a set. The size check
  // above is still needed, since a set would hide duplicates.
  std::set<std::tuple<std::string, std::string, std::uint32_t>> found;
  for (const auto& m : info.memories) found.insert({m.name, m.path, m.doc_count});
  EXPECT_EQ(found, (std::set<std::tuple<std::string, std::string, std::uint32_t>>{
                       {"code/atlas", (projects / "-Users-ana-code-atlas/memory").string(), 2},
                       {"web/shop", (projects / "-Users-ana-work-web-shop/memory").string(), 1},
                   }));
}

// A folder or name that is not UTF-8 would reach the page with its bad bytes replaced, as the
// name of another folder (or of none): it is left out, and not counted.
TEST(ClaudeDocs, NamesThatAreNotUtf8AreLeftOut) {
  testing::TempDir home;
  home.write(".claude/plans/ok.md", "x");
  home.write(".claude/plans/bad\xFF.md", "x");
  home.write(".claude/projects/-Users-ana-code-\xFE/memory/one.md", "x");
  home.write(".claude/projects/-Users-ana-code-atlas/memory/one.md", "x");
  // The bad file name costs this project one document, not its place in the list: `one.md` still
  // counts, so doc_count is 1.
  home.write(".claude/projects/-Users-ana-code-atlas/memory/two\xC0.md", "x");
  const ClaudeDocsInfo info = detect_claude_docs_in(home.path());
  EXPECT_EQ(info.plans_count, 1u);
  ASSERT_EQ(info.memories.size(), 1u);
  EXPECT_EQ(info.memories[0].name, "code/atlas");
  EXPECT_EQ(info.memories[0].doc_count, 1u);

  // When the home path itself is not UTF-8, each path below it would carry the bad byte, so the
  // result is empty although .claude exists.
  const fs::path bad_home = home.path() / "h\xFF";
  fs::create_directories(bad_home / ".claude/plans");
  EXPECT_EQ(detect_claude_docs_in(bad_home), ClaudeDocsInfo{});
}

TEST(ClaudeDocs, WithoutAHomeFolderTheDetectionFails) {
  testing::ScopedHome scoped;
  ::unsetenv("HOME");
  // A missing HOME is an error here, distinct from the successful `available: false` given for a
  // home without a .claude folder.
  auto info = detect_claude_docs();
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), "No home directory");
}

}  // namespace
}  // namespace doroze
