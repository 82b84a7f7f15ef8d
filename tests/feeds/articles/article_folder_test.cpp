#include "feeds/articles/article_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "feeds/fixtures/fixture_server.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "formats/markdown_frontmatter.hpp"
#include "helpers/temp_dir.hpp"
#include "support/codec.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using doroze::testing::FixtureWeb;
using doroze::testing::make_picture;
using doroze::testing::read_file;
using doroze::testing::TempDir;

constexpr EarlierFiles kKept = EarlierFiles::Kept;

// Writes the article folder at `folder`, opening its parent (made when missing) as the feed
// code opens the feed's or site's folder.
Result<WrittenArticleFolder> write_article_folder(const HttpClient& client, const fs::path& folder,
                                                  ArticleFolderContent content,
                                                  EarlierFiles earlier) {
  if (folder.native().find('\0') != std::string::npos) return fail("a NUL in the path");
  const fs::path parent = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
  std::error_code ignored;
  fs::create_directories(parent, ignored);
  UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return feeds::write_article_folder(client, {parent_fd.get(), folder.filename().string(), folder},
                                     std::move(content), earlier,
                                     std::chrono::steady_clock::time_point::max());
}

// Every entry under `root`, relative, folders marked with a trailing "/".
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::string name = fs::relative(it->path(), root).string();
    if (it->is_directory() && !it->is_symlink()) name += "/";
    names.insert(name);
  }
  return names;
}

// An article as the extractor gives it, with two images and an Open Graph picture.
ExtractedArticle article(std::string body = "Text.") {
  ExtractedArticle a;
  a.markdown = "# Title\n\n![one](http://site.example/img/one.jpg)\n\n" + body +
               "\n\n![gone](http://site.example/img/missing.png)";
  a.image_urls = {"http://site.example/img/one.jpg", "http://site.example/img/missing.png"};
  a.title = "Title";
  a.og.title = "Title";
  a.og.description = "About it";
  a.og.image_url = "http://site.example/og.jpg";
  return a;
}

FeedEntryFrontmatter entry_frontmatter() {
  return {"Title", "Ann", "2024-03-05T10:00:00+00:00", "http://site.example/a", "The Feed"};
}

struct Web {
  FixtureWeb web;
  std::unique_ptr<HttpClient> client;
  Web() {
    web.serve("/img/one.jpg", "image/jpeg", make_picture(1000, 500, 3, ".jpg"));
    web.serve("/og.jpg", "image/jpeg", make_picture(300, 200, 3, ".jpg"));
    web.serve("/img/missing.png", "text/html", "<html>404</html>", 404);
    client = std::make_unique<HttpClient>(web.client_options());
  }
};

// The folder reads back as one complete article: frontmatter, and meta.json by its table.
void expect_loadable(const fs::path& folder, std::string_view title) {
  auto text = read_regular_file(folder / "article.md");
  ASSERT_TRUE(text.ok()) << folder << ": " << text.error();
  const auto split = markdown::split_frontmatter(*text);
  ASSERT_TRUE(split.frontmatter);
  EXPECT_EQ(split.frontmatter->title, title);
  auto meta = read_regular_file(folder / "meta.json");
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(read_json_text<OgMetadata>(*meta).ok()) << *meta;
}

TEST(ArticleFolder, WritesTheArticleItsMetaItsPreviewAndItsImages) {
  Web w;
  TempDir dir;
  const fs::path folder = dir.path() / "the-feed" / "2024-03-05-title";
  auto written = write_article_folder(
      *w.client, folder, {entry_frontmatter(), article(), /*preview_in_meta=*/true}, kKept);
  ASSERT_TRUE(written.ok()) << written.error();

  EXPECT_EQ(tree(folder),
            (std::set<std::string>{"article.md", "meta.json", "preview.jpg", "images/",
                                   "images/one.thumb.jpg", "images/manifest.json"}));
  EXPECT_EQ(tree(folder.parent_path()).size(), 7u);  // nothing beside the article folder
  const std::string text = read_file(folder / "article.md");
  const std::string head =
      "---\ntitle: \"Title\"\nauthor: \"Ann\"\ndate: 2024-03-05T10:00:00+00:00\n\n"
      "source: \"http://site.example/a\"\nfeed: \"The Feed\"\nfetched: ";
  ASSERT_EQ(text.substr(0, head.size()), head);
  const std::string body =
      "+00:00\n---\n\n![](preview.jpg)\n\n# Title\n\n![one](images/one.thumb.jpg)\n\nText.\n\n"
      "![gone](http://site.example/img/missing.png)";
  EXPECT_TRUE(text.ends_with(body)) << text;
  EXPECT_EQ(read_file(folder / "meta.json"),
            "{\n  \"title\": \"Title\",\n  \"description\": \"About it\",\n"
            "  \"image_url\": \"http://site.example/og.jpg\",\n  \"site_name\": null,\n"
            "  \"preview_path\": \"preview.jpg\"\n}");
  EXPECT_EQ(written->article_path, folder / "article.md");
  EXPECT_EQ(written->preview_path, folder / "preview.jpg");
  EXPECT_EQ(written->og.preview_path, "preview.jpg");

  // A saved page keeps its Open Graph data as extracted, preview or not.
  const fs::path page = dir.path() / "saved" / "site-example" / "title";
  written = write_article_folder(
      *w.client, page,
      {SavedPageFrontmatter{"Title", "http://site.example/a", "site.example"}, article(), false},
      kKept);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(read_file(page / "article.md").find("\n![](preview.jpg)\n") != std::string::npos);
  EXPECT_TRUE(read_file(page / "meta.json").ends_with("\"preview_path\": null\n}"));
}

TEST(ArticleFolder, ASaveKeepsWhatItDoesNotWriteAgainAndAReloadStartsEmpty) {
  Web w;
  TempDir dir;
  const fs::path folder = dir.path() / "feed" / "entry";
  ASSERT_TRUE(
      write_article_folder(*w.client, folder, {entry_frontmatter(), article(), true}, kKept).ok());
  const std::string old_preview = read_file(folder / "preview.jpg");
  dir.write("feed/entry/notes.txt", "mine");

  // The page now names no picture and no preview: the old preview and the user's file stay, but
  // neither article.md nor meta.json speaks of the preview, and the pictures no article shows
  // are gone with their folder.
  ExtractedArticle plain;
  plain.markdown = "Plain.";
  plain.title = "Plain";
  auto written = write_article_folder(*w.client, folder, {entry_frontmatter(), plain, true}, kKept);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(tree(folder),
            (std::set<std::string>{"article.md", "meta.json", "preview.jpg", "notes.txt"}));
  EXPECT_EQ(read_file(folder / "preview.jpg"), old_preview);
  EXPECT_EQ(read_file(folder / "notes.txt"), "mine");
  EXPECT_TRUE(read_file(folder / "article.md").ends_with("---\n\nPlain."));
  EXPECT_TRUE(read_file(folder / "meta.json").ends_with("\"preview_path\": null\n}"));
  EXPECT_EQ(written->preview_path, folder / "preview.jpg");

  written = write_article_folder(
      *w.client, folder, {ReloadedFrontmatter{"Plain", "http://site.example/a", "The Feed"}, plain},
      EarlierFiles::Dropped);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(tree(folder), (std::set<std::string>{"article.md", "meta.json"}));
  EXPECT_EQ(written->preview_path, std::nullopt);
  EXPECT_EQ(tree(folder.parent_path()).size(), 3u);  // no staging folder left
}

// A save whose pictures and preview cannot be fetched again shows the ones stored before: the
// article links them, the manifest names them, meta.json and article.md speak of the preview.
TEST(ArticleFolder, ASaveThatCannotFetchAStoredPictureAgainKeepsShowingIt) {
  Web w;
  TempDir dir;
  const fs::path folder = dir.path() / "feed" / "entry";
  ASSERT_TRUE(
      write_article_folder(*w.client, folder, {entry_frontmatter(), article(), true}, kKept).ok());
  const std::string stored = read_file(folder / "images" / "one.thumb.jpg");
  w.web.serve("/img/one.jpg", "text/html", "busy", 503);
  w.web.serve("/og.jpg", "text/html", "busy", 503);

  auto written = write_article_folder(*w.client, folder,
                                      {entry_frontmatter(), article("Again."), true}, kKept);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(folder / "images" / "one.thumb.jpg"), stored);
  const std::string text = read_file(folder / "article.md");
  EXPECT_NE(text.find("![one](images/one.thumb.jpg)"), std::string::npos) << text;
  EXPECT_NE(text.find("![](preview.jpg)"), std::string::npos) << text;
  EXPECT_NE(read_file(folder / "images" / "manifest.json").find("\"one.thumb.jpg\""),
            std::string::npos);
  EXPECT_NE(read_file(folder / "meta.json").find("\"preview_path\": \"preview.jpg\""),
            std::string::npos);
}

// Nothing of the page, nor a link planted in the feeds folder, leads a write out of its folder.
TEST(ArticleFolder, StaysInsideItsFolder) {
  Web w;
  TempDir dir;
  const fs::path outside = dir.path() / "outside";
  dir.write("outside/keep.txt", "keep");
  const fs::path feed = dir.path() / "feeds" / "feed";
  fs::create_directories(feed);

  // The article folder is a link to a folder elsewhere: the link is replaced, not followed.
  fs::create_directory_symlink(outside, feed / "linked");
  ASSERT_TRUE(write_article_folder(*w.client, feed / "linked",
                                   {entry_frontmatter(), article(), true}, kKept)
                  .ok());
  EXPECT_FALSE(fs::is_symlink(feed / "linked"));
  expect_loadable(feed / "linked", "Title");

  // The old folder holds links to the outside (as images/ and as a file): none is carried over
  // or written through.
  fs::create_directories(feed / "planted");
  fs::create_directory_symlink(outside, feed / "planted" / "images");
  fs::create_symlink(outside / "keep.txt", feed / "planted" / "preview.jpg");
  ASSERT_TRUE(write_article_folder(*w.client, feed / "planted",
                                   {entry_frontmatter(), article(), true}, kKept)
                  .ok());
  EXPECT_FALSE(fs::is_symlink(feed / "planted" / "images"));
  EXPECT_FALSE(fs::is_symlink(feed / "planted" / "preview.jpg"));
  EXPECT_TRUE(fs::exists(feed / "planted" / "images" / "one.thumb.jpg"));
  EXPECT_EQ(tree(outside), (std::set<std::string>{"keep.txt"}));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");

  // Image addresses whose last segment tries to climb give plain names inside images/.
  ExtractedArticle climbing = article();
  climbing.image_urls = {"http://site.example/img/a%2F..%2F..%2Fb.jpg?x=/../../y",
                         "http://site.example/img/%2e%2e/%2e%2e/one.jpg"};
  ASSERT_TRUE(
      write_article_folder(*w.client, feed / "climb", {entry_frontmatter(), climbing, true}, kKept)
          .ok());
  for (const std::string& name : tree(feed / "climb" / "images"))
    EXPECT_TRUE(std::regex_match(name, std::regex(R"([A-Za-z0-9_-]+\.thumb\.jpg|manifest\.json)")))
        << name;
  EXPECT_EQ(tree(dir.path() / "feeds").size(), tree(feed).size() + 1);
  EXPECT_EQ(tree(outside), (std::set<std::string>{"keep.txt"}));

  // Names that are no folder of their own are refused before anything is made.
  const std::set<std::string> made = tree(dir.path());
  for (const fs::path& bad : {feed / "..", feed / ".", fs::path(feed.string() + "/"), fs::path(""),
                              fs::path(feed.string() + std::string("/a\0b", 4))}) {
    auto refused = write_article_folder(*w.client, bad, {entry_frontmatter(), article()}, kKept);
    EXPECT_FALSE(refused.ok()) << bad;
  }
  EXPECT_EQ(tree(dir.path()), made);
}

// A write killed at any point (here while an image is still downloading) leaves the old folder
// complete; what it left beside it is removed by the next write.
TEST(ArticleFolder, AWriteKilledMidwayLeavesTheOldFolder) {
  Web w;
  w.web.serve_hang("/img/slow.jpg");
  TempDir dir;
  const fs::path folder = dir.path() / "feed" / "entry";
  ASSERT_TRUE(
      write_article_folder(*w.client, folder, {entry_frontmatter(), article(), true}, kKept).ok());
  const std::set<std::string> before = tree(folder);
  const std::string old_text = read_file(folder / "article.md");

  ExtractedArticle slow = article();
  slow.title = "New";
  slow.image_urls.insert(slow.image_urls.begin() + 1, "http://site.example/img/slow.jpg");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HttpClient client(w.web.client_options());
    FeedEntryFrontmatter front = entry_frontmatter();
    front.title = "New";
    (void)write_article_folder(client, folder, {front, slow, true}, kKept);
    ::_exit(0);
  }
  // Wait until the child is inside the write: its staging folder stands beside the old one.
  auto staging_seen = [&] {
    for (const auto& name : tree(folder.parent_path()))
      if (name.starts_with(".entry.partial-")) return true;
    return false;
  };
  for (int i = 0; i < 500 && !staging_seen(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the slow download
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(staging_seen());

  EXPECT_EQ(tree(folder), before);
  EXPECT_EQ(read_file(folder / "article.md"), old_text);
  expect_loadable(folder, "Title");

  ASSERT_TRUE(
      write_article_folder(*w.client, folder, {entry_frontmatter(), article(), true}, kKept).ok());
  EXPECT_FALSE(staging_seen());
  EXPECT_EQ(tree(folder.parent_path()).size(), before.size() + 1);
}

// Two writers of one folder at once: the folder ends as one of the two complete articles.
TEST(ArticleFolder, TwoWritersAtOnceLeaveOneCompleteArticle) {
  Web w;
  TempDir dir;
  const fs::path folder = dir.path() / "feed" / "entry";
  std::vector<std::thread> writers;
  std::atomic<int> failures = 0;
  for (const char* title : {"First", "Second", "Third"}) {
    writers.emplace_back([&, title] {
      for (int round = 0; round < 5; ++round) {
        FeedEntryFrontmatter front = entry_frontmatter();
        front.title = title;
        if (!write_article_folder(*w.client, folder, {front, article(), true}, kKept).ok())
          ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  const auto split = markdown::split_frontmatter(read_file(folder / "article.md"));
  ASSERT_TRUE(split.frontmatter);
  EXPECT_TRUE(split.frontmatter->title == "First" || split.frontmatter->title == "Second" ||
              split.frontmatter->title == "Third");
  expect_loadable(folder, *split.frontmatter->title);
  EXPECT_EQ(tree(folder.parent_path()),
            (std::set<std::string>{"entry/", "entry/article.md", "entry/meta.json",
                                   "entry/preview.jpg", "entry/images/",
                                   "entry/images/one.thumb.jpg", "entry/images/manifest.json"}));
}

// A small file system of its own, filled to the last byte: the write fails with the system's
// text and the old folder stays whole.
TEST(ArticleFolder, AFullDiskFailsTheWriteAndKeepsTheOldFolder) {
  TempDir dir;
  const fs::path mount_point = dir.path() / "small";
  fs::create_directories(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << os_error(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};

  Web w;
  const fs::path folder = mount_point / "feed" / "entry";
  ASSERT_TRUE(
      write_article_folder(*w.client, folder, {entry_frontmatter(), article(), true}, kKept).ok());
  const std::set<std::string> before = tree(folder);
  const std::string old_text = read_file(folder / "article.md");

  {
    UniqueFd filler(::open((mount_point / "filler").c_str(), O_WRONLY | O_CREAT, 0644));
    const std::string block(4096, 'x');
    while (write_all(filler.get(), block)) {
    }
    ASSERT_EQ(errno, ENOSPC);
  }
  auto failed = write_article_folder(
      *w.client, folder, {entry_frontmatter(), article(std::string(200'000, 'y')), true}, kKept);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), os_error(ENOSPC));
  EXPECT_EQ(tree(folder), before);
  EXPECT_EQ(read_file(folder / "article.md"), old_text);
  expect_loadable(folder, "Title");
  EXPECT_EQ(tree(mount_point / "feed").size(), before.size() + 1);  // no staging folder left
}

}  // namespace
}  // namespace doroze::feeds
