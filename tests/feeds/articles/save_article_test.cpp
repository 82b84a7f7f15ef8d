// Saving a feed entry through the manager against the loopback web: the folder, its files and
// the row answered, and the failures that must write nothing.
#include "feeds/articles/save_article.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "feeds/support/fixture_server.hpp"
#include "feeds/support/no_events.hpp"
#include "feeds/support/pictures.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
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

}  // namespace
}  // namespace doroze::feeds
