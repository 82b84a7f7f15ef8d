// Saving a feed entry through the manager against the loopback web: the folder, its files and
// the row answered, and the failures that must write nothing.
#include "feeds/articles/save_article.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "feeds/support/fixture_server.hpp"
#include "feeds/support/no_events.hpp"
#include "feeds/support/pictures.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using doroze::testing::FixtureReply;
using doroze::testing::FixtureWeb;
using doroze::testing::make_picture;
using doroze::testing::TempDir;

using NoEvents = doroze::testing::NoFeedEvents;

constexpr std::string_view kPage =
    R"(<html><head><title>Page</title>)"
    R"(<meta property="og:description" content="About it">)"
    R"(<meta property="og:image" content="http://site.example/og.jpg"></head>)"
    R"(<body><article><h1>Heading</h1><p>A paragraph long enough to be the article, with )"
    R"(several words in it, so that the extractor keeps it as the readable part of the page.</p>)"
    R"(<p>Another paragraph of the same article, also with enough words to count for a lot.</p>)"
    R"(<img src="http://site.example/img/one.jpg"></article></body></html>)";

struct Fixture {
  TempDir dir;
  FixtureWeb web;
  std::shared_ptr<FeedManager> manager;
  Fixture() {
    web.serve("/a", "text/html", std::string(kPage));
    web.serve("/og.jpg", "image/jpeg", make_picture(300, 200, 3, ".jpg"));
    web.serve("/img/one.jpg", "image/jpeg", make_picture(1000, 500, 3, ".jpg"));
    web.serve("/gone", "text/html", "<html>404</html>", 404);
    manager =
        feed_manager_new(dir.path() / "feeds", std::make_unique<HttpClient>(web.client_options()),
                         std::make_unique<NoEvents>());
    FeedSubscription feed;
    feed.id = "the-feed";
    feed.title = "The \"Feed\"";
    EXPECT_TRUE(add_subscription(*manager->store().write(), feed).ok());
  }
};

TEST(SaveFeedEntry, WritesTheFolderAndAnswersItsRow) {
  Fixture f;
  FeedEntry entry{"Hello \"World\"", "http://site.example/a", "Ann", "2024-03-05T10:00:00+00:00"};
  auto row = save_feed_entry(*f.manager, "the-feed", entry, "http://site.example/a");
  ASSERT_TRUE(row.ok()) << row.error();
  const fs::path folder = f.manager->dir() / "the-feed" / "2024-03-05-hello--world";
  EXPECT_EQ(row->id, "the-feed/2024-03-05-hello--world");
  EXPECT_EQ(row->feed_id, "the-feed");
  EXPECT_EQ(row->title, "Hello \"World\"");
  EXPECT_EQ(row->author, "Ann");
  EXPECT_EQ(row->date, "2024-03-05T10:00:00+00:00");
  EXPECT_EQ(row->source_url, "http://site.example/a");
  EXPECT_EQ(row->article_path, (folder / "article.md").string());
  EXPECT_EQ(row->preview_path, (folder / "preview.jpg").string());
  EXPECT_EQ(row->og_description, "About it");
  EXPECT_FALSE(row->read);
  EXPECT_FALSE(row->starred);

  auto text = read_regular_file(folder / "article.md");
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(
      text->starts_with("---\ntitle: \"Hello \\\"World\\\"\"\nauthor: \"Ann\"\n"
                        "date: 2024-03-05T10:00:00+00:00\n\n"
                        "source: \"http://site.example/a\"\n"
                        "feed: \"The \\\"Feed\\\"\"\nfetched: "))
      << *text;
  EXPECT_NE(text->find("---\n\n![](preview.jpg)\n\n"), std::string::npos) << *text;
  auto meta = read_regular_file(folder / "meta.json");
  ASSERT_TRUE(meta.ok());
  EXPECT_NE(meta->find("\"preview_path\": \"preview.jpg\""), std::string::npos) << *meta;
  EXPECT_TRUE(fs::is_regular_file(folder / "images" / "one.thumb.jpg"));
}

TEST(SaveFeedEntry, AFailedFetchOrAnUnsafeIdWritesNothing) {
  Fixture f;
  FeedEntry entry{"Gone", "http://site.example/gone", std::nullopt, std::nullopt};
  auto gone = save_feed_entry(*f.manager, "the-feed", entry, "http://site.example/gone");
  EXPECT_FALSE(gone.ok());
  EXPECT_FALSE(fs::exists(f.manager->dir() / "the-feed"));
  for (std::string_view id : {"..", "saved", "a/b", ""}) {
    auto row = save_feed_entry(*f.manager, id, entry, "http://site.example/a");
    EXPECT_FALSE(row.ok()) << id;
  }
  EXPECT_FALSE(fs::exists(f.manager->dir() / "saved"));
}

TEST(SaveFeedEntry, AFeedNoSubscriptionHasGetsAnEmptyFeedLine) {
  Fixture f;
  FeedEntry entry{"Plain", "http://site.example/a", std::nullopt, std::nullopt};
  auto row = save_feed_entry(*f.manager, "other", entry, "http://site.example/a");
  ASSERT_TRUE(row.ok()) << row.error();
  auto text = read_regular_file(f.manager->dir() / "other" / "undated-plain" / "article.md");
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(
      text->starts_with("---\ntitle: \"Plain\"\n\nsource: \"http://site.example/a\"\n"
                        "feed: \"\"\nfetched: "))
      << *text;
}

// Every name below `root`, relative.
std::set<std::string> names_below(const fs::path& root) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec))
    names.insert(fs::relative(it->path(), root).string());
  return names;
}

// A symbolic link planted where the feed code writes (a feed's folder, the saved folder, a
// site's folder) is never written through: the save answers a clear error, nothing appears
// outside the feeds folder and the link stays as it was.
TEST(SaveArticles, NeverWriteThroughAPlantedLink) {
  Fixture f;
  f.web.serve("/", "text/html", "<html><head><link rel=\"icon\" href=\"/og.jpg\"></head></html>");
  const fs::path outside = f.dir.path() / "outside";
  fs::create_directories(outside);
  const fs::path feeds = f.manager->dir();
  struct Case {
    const char* planted;  // relative to the feeds folder
    bool page;            // a saved page, else a feed entry
  };
  for (const Case& c :
       {Case{"the-feed", false}, Case{"saved", true}, Case{"saved/site-example", true}}) {
    fs::remove_all(feeds / "the-feed");
    fs::remove_all(feeds / "saved");
    fs::create_directories((feeds / c.planted).parent_path());
    fs::create_directory_symlink(outside, feeds / c.planted);
    Result<EntryInfo> saved =
        c.page ? save_web_page(*f.manager, "http://site.example/a")
               : save_feed_entry(*f.manager, "the-feed",
                                 FeedEntry{"Entry", "http://site.example/a", {}, {}},
                                 "http://site.example/a");
    ASSERT_FALSE(saved.ok()) << c.planted;
    EXPECT_EQ(saved.error(), std::string("Could not write into the feeds folder: ") + c.planted +
                                 " is a symbolic link (links are never followed)");
    EXPECT_TRUE(names_below(outside).empty()) << c.planted << ": written outside";
    EXPECT_TRUE(fs::is_symlink(feeds / c.planted)) << c.planted;
    fs::remove(feeds / c.planted);
  }
  EXPECT_FALSE(fs::exists(feeds / "saved" / "sites.json"));
}

// A new site is registered before its first page is written: while its home page is inspected
// (when a kill would land), no page of it stands without its record, and afterwards both are
// there.
TEST(SaveWebPage, RegistersANewSiteBeforeItsFirstPage) {
  Fixture f;
  FixtureReply slow;
  slow.content_type = "text/html";
  slow.body = "<html><head><title>Home</title></head></html>";
  slow.delay = std::chrono::milliseconds(1500);
  f.web.serve("/", slow);
  std::optional<Result<EntryInfo>> saved;
  std::thread saving([&] { saved = save_web_page(*f.manager, "https://site.example/a"); });
  const fs::path site = f.manager->dir() / "saved" / "site-example";
  const auto inspecting = [&] {
    for (const auto& request : f.web.requests())
      if (request.path == "/") return true;
    return false;
  };
  for (int i = 0; i < 500 && !inspecting(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(inspecting());
  EXPECT_FALSE(fs::exists(site / "page")) << "a page stands before its site is registered";
  saving.join();
  ASSERT_TRUE(saved && saved->ok()) << (saved ? saved->error() : "no answer");
  EXPECT_TRUE(fs::is_regular_file(site / "page" / "article.md"));
  auto sites = read_regular_file(f.manager->dir() / "saved" / "sites.json");
  ASSERT_TRUE(sites.ok());
  EXPECT_NE(sites->find("\"site-example\""), std::string::npos) << *sites;
}

}  // namespace
}  // namespace doroze::feeds
