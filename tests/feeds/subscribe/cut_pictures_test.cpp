// Pictures that an operation's ceiling cut keep their web addresses, are named in the entry's
// entry.json and are fetched again: by the next refresh of the feed for an entry, by the reload
// of a saved page. Each page shows two pictures that arrive at a steady slow rate (about a
// second each), and the operation may take 1.5 s, so the first picture of a page is stored and
// the second is cut; once the pictures answer at once, the refresh or the reload stores them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "feeds/articles/entry_record.hpp"
#include "feeds/articles/listing.hpp"
#include "feeds/articles/save_article.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using doroze::testing::FixtureWeb;
using doroze::testing::rss_feed;
using doroze::testing::TestEntry;

std::string link(const std::string& path) { return "https://news.example" + path; }

// A page of the article `n` that shows the pictures /pics/<n>-first.jpg and /pics/<n>-second.jpg.
std::string page_with_two_pictures(int n) {
  return fmt::format(
      R"(<html><head><title>Story {0}</title></head><body><article><h1>Story {0}</h1>)"
      R"(<p>A paragraph long enough to be the article, with several words in it, so that the )"
      R"(extractor keeps it as the readable part.</p><img src="/pics/{0}-first.jpg">)"
      R"(<p>Another paragraph of the same article, also with enough words to count.</p>)"
      R"(<img src="/pics/{0}-second.jpg"></article></body></html>)",
      n);
}

// The stored pictures of an article folder.
std::size_t stored_pictures(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code ignored;
  for (const auto& file : fs::directory_iterator(folder / "images", ignored)) {
    if (file.path().string().ends_with(".thumb.jpg")) ++count;
  }
  return count;
}

class CutPictures : public ::testing::Test {
 protected:
  static constexpr int kPages = 3;

  void SetUp() override {
    picture_ = doroze::testing::make_picture(1000, 500, 3, ".jpg");
    for (int n = 1; n <= kPages; ++n) {
      web_.serve(fmt::format("/story/{}", n), "text/html", page_with_two_pictures(n));
    }
    serve_pictures_slowly();
    HttpLimits limits;
    limits.stall_timeout = 1s;
    limits.stall_bytes = 1024;
    HttpClientOptions options = web_.client_options(limits);
    options.reading.time.operation = 1500ms;
    manager_ = feed_manager_new(dir_.path() / "feeds", std::make_unique<HttpClient>(options),
                                events_.sink());
  }

  // Each picture takes about a second, sent in ten pieces.
  void serve_pictures_slowly() {
    for (int n = 1; n <= kPages; ++n) {
      for (const char* which : {"first", "second"}) {
        web_.serve_rate(fmt::format("/pics/{}-{}.jpg", n, which), picture_,
                        picture_.size() / 10 + 1, 100ms, "image/jpeg");
      }
    }
  }
  void serve_pictures_at_once() {
    for (int n = 1; n <= kPages; ++n) {
      for (const char* which : {"first", "second"}) {
        web_.serve(fmt::format("/pics/{}-{}.jpg", n, which), "image/jpeg", picture_);
      }
    }
  }

  std::vector<EntryInfo> rows(const std::string& feed_id) {
    auto store = manager_->store().read();
    return feed_entry_rows(*store, feed_id);
  }

  std::string picture_;
  doroze::testing::TempDir dir_;
  FixtureWeb web_;
  doroze::testing::RecordedFeedEvents events_;
  std::shared_ptr<FeedManager> manager_;
};

TEST_F(CutPictures, TheNextRefreshFetchesThePicturesTheSubscriptionsCeilingCut) {
  std::vector<TestEntry> entries;
  for (int n = kPages; n >= 1; --n) {
    entries.push_back({fmt::format("Story {}", n), link(fmt::format("/story/{}", n)), n});
  }
  web_.serve("/feed.xml", "application/rss+xml", rss_feed("Photos", entries));

  auto info = subscribe(*manager_, link("/feed.xml"), 0);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->total_count, static_cast<std::uint32_t>(kPages));
  EXPECT_EQ(info->unfetched_count, 0u) << "every page was had";
  std::vector<EntryInfo> stored = rows("photos");
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(kPages));
  std::size_t cut = 0;
  for (const EntryInfo& row : stored) {
    const fs::path folder = fs::path(row.article_path).parent_path();
    const std::size_t kept = stored_pictures(folder);
    const auto record = read_entry_record(folder);
    ASSERT_TRUE(record.has_value());
    const std::size_t left = record->pictures_left ? record->pictures_left->size() : 0;
    EXPECT_EQ(kept + left, 2u) << row.title << ": a picture neither stored nor left for later";
    cut += left;
  }
  ASSERT_GT(cut, 0u) << "the ceiling cut nothing: the case shows nothing";

  serve_pictures_at_once();
  auto refreshed = refresh_one(*manager_, "photos");
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  EXPECT_TRUE(refreshed->empty()) << "an entry tried again is no new entry";
  stored = rows("photos");
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(kPages));
  for (const EntryInfo& row : stored) {
    SCOPED_TRACE(row.title);
    const fs::path folder = fs::path(row.article_path).parent_path();
    EXPECT_EQ(stored_pictures(folder), 2u);
    const auto record = read_entry_record(folder);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->pictures_left.has_value());
    const auto article = read_regular_file(fs::path(row.article_path));
    ASSERT_TRUE(article.ok());
    EXPECT_EQ(article->find("https://news.example/pics/"), std::string::npos) << *article;
  }

  // Whole now: the next refresh asks for no picture.
  web_.forget_requests();
  ASSERT_TRUE(refresh_one(*manager_, "photos").ok());
  EXPECT_EQ(doroze::testing::requests_under(web_, "/pics/"), 0u);
}

// The preview a page names (og:image) is a picture like the others: cut by the ceiling, it is
// named for later and stored by the next refresh.
TEST_F(CutPictures, TheNextRefreshFetchesThePreviewTheCeilingCut) {
  web_.serve("/story/lead", "text/html",
             "<html><head><title>Lead</title><meta property=\"og:image\" "
             "content=\"https://news.example/pics/lead.jpg\"></head><body><article><h1>Lead</h1>"
             "<p>A paragraph long enough to be the article, with several words in it, so that the "
             "extractor keeps it as the readable part.</p></article></body></html>");
  // Three seconds, past the operation's 1.5 s.
  web_.serve_rate("/pics/lead.jpg", picture_, picture_.size() / 30 + 1, 100ms, "image/jpeg");
  web_.serve("/feed.xml", "application/rss+xml",
             rss_feed("Lead", {{"Lead", link("/story/lead"), 1}}));

  ASSERT_TRUE(subscribe(*manager_, link("/feed.xml"), 0).ok());
  std::vector<EntryInfo> stored = rows("lead");
  ASSERT_EQ(stored.size(), 1u);
  const fs::path folder = fs::path(stored[0].article_path).parent_path();
  EXPECT_FALSE(fs::exists(folder / "preview.jpg"));
  auto record = read_entry_record(folder);
  ASSERT_TRUE(record.has_value() && record->pictures_left.has_value());
  EXPECT_EQ(*record->pictures_left, std::vector<std::string>{"https://news.example/pics/lead.jpg"});

  web_.serve("/pics/lead.jpg", "image/jpeg", picture_);
  ASSERT_TRUE(refresh_one(*manager_, "lead").ok());
  EXPECT_TRUE(fs::is_regular_file(folder / "preview.jpg"));
  record = read_entry_record(folder);
  ASSERT_TRUE(record.has_value());
  EXPECT_FALSE(record->pictures_left.has_value());
}

// A hostile page of 1,500 pictures with long addresses, every one cut: the record names few
// enough of them to stay readable, so the entry keeps its id and is tried again.
TEST_F(CutPictures, APageOfThousandsOfCutPicturesKeepsARecordThatReads) {
  std::string body;
  for (int n = 0; n < 1500; ++n) {
    body += fmt::format(R"(<img src="/pics/hostile.jpg?n={}&pad={}">)", n, std::string(1000, 'p'));
  }
  web_.serve("/story/hostile", "text/html",
             "<html><head><title>Hostile</title></head><body><article><h1>Hostile</h1><p>A "
             "paragraph long enough to be the article, with several words in it, so that the "
             "extractor keeps it.</p>" +
                 body + "</article></body></html>");
  // Every picture, whatever its query, takes three seconds.
  web_.serve_rate("/pics/hostile.jpg", picture_, picture_.size() / 30 + 1, 100ms, "image/jpeg");
  web_.serve("/feed.xml", "application/rss+xml",
             rss_feed("Hostile", {{"Hostile", link("/story/hostile"), 1}}));

  auto info = subscribe(*manager_, link("/feed.xml"), 0);
  ASSERT_TRUE(info.ok()) << info.error();
  const std::vector<EntryInfo> stored = rows("hostile");
  ASSERT_EQ(stored.size(), 1u);
  const auto record = read_entry_record(fs::path(stored[0].article_path).parent_path());
  ASSERT_TRUE(record.has_value()) << "the record is too large to read";
  ASSERT_TRUE(record->pictures_left.has_value());
  EXPECT_GE(record->pictures_left->size(), 1u);
  EXPECT_LE(record->pictures_left->size(), 100u);
}

TEST_F(CutPictures, ASavedPagesReloadFetchesThePicturesItsSaveCut) {
  auto saved = save_web_page(*manager_, link("/story/1"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  const fs::path folder = fs::path(saved->article_path).parent_path();
  EXPECT_EQ(stored_pictures(folder), 1u);
  auto article = read_regular_file(fs::path(saved->article_path));
  ASSERT_TRUE(article.ok());
  EXPECT_NE(article->find("(https://news.example/pics/1-second.jpg)"), std::string::npos)
      << *article;

  serve_pictures_at_once();
  auto reloaded = reload_saved_article(*manager_, saved->article_path);
  ASSERT_TRUE(reloaded.ok()) << reloaded.error();
  EXPECT_EQ(stored_pictures(folder), 2u);
  article = read_regular_file(fs::path(saved->article_path));
  ASSERT_TRUE(article.ok());
  EXPECT_EQ(article->find("https://news.example/pics/"), std::string::npos) << *article;
}

}  // namespace
}  // namespace doroze::feeds
