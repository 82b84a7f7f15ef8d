// What a hostile site can cost: every answer of a site may be huge or endless, a page may hold
// more text or pictures than any article does, a feed may list millions of items. Each budget
// refuses the item past it with its own error while the others go on, and a subscription or a
// refresh downloads no more than its budget whatever the number of entries. The budgets are
// made small here, as the client's options allow; the answers are the 64 MiB a site may send.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "feeds/articles/save_article.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/manager.hpp"
#include "feeds/parse/feed_document.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using doroze::testing::FixtureReply;
using doroze::testing::FixtureWeb;
using doroze::testing::RecordedFeedEvents;
using doroze::testing::TempDir;

constexpr std::uint64_t kHuge = 64ull << 20;

std::uint64_t bytes_under(const fs::path& dir) {
  std::uint64_t total = 0;
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    if (item.is_regular_file()) total += item.file_size();
  }
  return total;
}

std::string paragraphs(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    text +=
        "<p>The council said on Tuesday that the new housing plans would go ahead despite "
        "local worries about traffic and schools in the valley.</p>";
  }
  return text;
}

std::string page(std::string_view body) {
  return "<html><head><title>Page</title></head><body><article><h1>Page</h1>" + std::string(body) +
         "</article></body></html>";
}

FeedEntry entry_for(std::string title, std::string link) {
  FeedEntry entry;
  entry.title = std::move(title);
  entry.link = std::move(link);
  entry.date = "2024-03-01T00:00:00+00:00";
  return entry;
}

struct Site {
  FixtureWeb web;
  TempDir dir;
  RecordedFeedEvents events;
  std::shared_ptr<FeedManager> manager;

  explicit Site(ReadingLimits limits) {
    HttpClientOptions options = web.client_options();
    options.reading = limits;
    manager = feed_manager_new(dir.path() / "feeds", std::make_unique<HttpClient>(options),
                               events.sink());
  }
};

// A site whose every page is endless, or announces 64 MiB: each page is cut at the page budget
// and refused, and once the subscription's bytes are spent every further page is refused
// without a request (each entry is kept from the feed's own text), so twenty entries cost the
// budget, not twenty times 64 MiB.
TEST(Budgets, ASiteOfHugeAnswersCostsTheSubscriptionsBudget) {
  ReadingLimits limits;
  limits.article.max_page_bytes = 1u << 20;
  limits.operation.max_download_bytes = 4u << 20;
  Site site(limits);
  FixtureReply endless;
  endless.content_type = "text/html";
  endless.body = paragraphs(64 * 1024);
  endless.mode = FixtureReply::Body::Endless;
  FixtureReply announced;
  announced.content_type = "text/html";
  announced.mode = FixtureReply::Body::Huge;
  announced.declared_length = kHuge;
  std::vector<doroze::testing::TestEntry> entries;
  for (int n = 1; n <= 20; ++n) {
    const std::string path = "/a/" + std::to_string(n);
    site.web.serve(path, n % 2 ? endless : announced);
    entries.push_back({"Entry " + std::to_string(n), "https://news.example" + path, n});
  }
  const std::string feed_url = "https://news.example/feed.xml";
  site.web.serve("/feed.xml", "application/rss+xml", doroze::testing::rss_feed("Huge", entries));

  auto subscribed = subscribe(*site.manager, feed_url, 0);
  ASSERT_TRUE(subscribed.ok()) << subscribed.error();
  EXPECT_LT(bytes_under(site.dir.path() / "feeds"), 256u * 1024);
  const std::size_t pages_asked = doroze::testing::requests_under(site.web, "/a/");
  // Four endless pages spend the 4 MiB (the announced ones stop at their first bytes, which are
  // no page); none is asked for after that.
  EXPECT_LE(pages_asked, 8u) << "a request past the spent budget";

  // The same entries through one refresh's client, one after another.
  const HttpClient client = site.manager->client().for_operation(feed_url);
  std::vector<std::string> errors;
  for (const auto& entry : entries) {
    auto saved = save_feed_entry(*site.manager, "huge", entry_for(entry.title, *entry.link),
                                 *entry.link, std::nullopt, &client);
    // Refused pages leave the entry stored from the feed's own text, with the page's error.
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_TRUE(saved->fetch_error.has_value()) << entry.title;
    errors.push_back(*saved->fetch_error);
  }
  // The last answer is cut where the budget ends, give or take the piece that crossed it.
  EXPECT_LE(client.operation_bytes(), limits.operation.max_download_bytes + (256u << 10));
  EXPECT_GE(client.operation_bytes(), 3u << 20);
  EXPECT_TRUE(
      errors.front().starts_with("Failed to read article: the answer is larger than "
                                 "1048576 bytes"))
      << errors.front();
  EXPECT_TRUE(errors.back().starts_with(
      "Failed to fetch article: the download budget of 4194304 bytes of this operation is spent"))
      << errors.back();
}

// An article whose text is past its budget is refused before anything is written; a picture
// larger than one picture's bytes keeps its remote address, however few the others take; the
// feed's other entries are stored.
TEST(Budgets, AnArticlesTextAndPicturesHaveBudgetsOfTheirOwn) {
  const std::string picture = doroze::testing::make_picture(300, 200, 3, ".jpg");
  const std::string large = doroze::testing::make_picture(1500, 1000, 3, ".jpg");
  ReadingLimits limits;
  limits.article.max_text_bytes = 64 * 1024;
  limits.article.max_image_bytes = picture.size() * 2;
  ASSERT_GT(large.size(), limits.article.max_image_bytes);
  Site site(limits);
  std::string images;
  for (int n = 1; n <= 6; ++n) {
    site.web.serve("/img/" + std::to_string(n) + ".jpg", "image/jpeg", n <= 4 ? picture : large);
    images += "<img src=\"https://news.example/img/" + std::to_string(n) + ".jpg\">";
  }
  site.web.serve("/long", "text/html", page(paragraphs(300 * 1024)));
  site.web.serve("/pictures", "text/html", page(paragraphs(1000) + images));
  site.web.serve("/plain", "text/html", page(paragraphs(1000)));

  auto refused =
      save_feed_entry(*site.manager, "budgets", entry_for("Long", "https://news.example/long"),
                      "https://news.example/long");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("The article's text is larger than 65536 bytes"))
      << refused.error();
  EXPECT_FALSE(fs::exists(site.dir.path() / "feeds" / "budgets" / "2024-03-01-long"));

  auto pictured = save_feed_entry(*site.manager, "budgets",
                                  entry_for("Pictures", "https://news.example/pictures"),
                                  "https://news.example/pictures");
  ASSERT_TRUE(pictured.ok()) << pictured.error();
  const fs::path images_dir = fs::path(pictured->article_path).parent_path() / "images";
  std::size_t stored = 0;
  for (const auto& item : fs::directory_iterator(images_dir)) {
    stored += item.path().extension() == ".jpg";
  }
  EXPECT_EQ(stored, 4u);
  // The large ones (each refused at its announced length) keep their remote addresses.
  std::ifstream in(pictured->article_path);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  for (int n = 5; n <= 6; ++n) {
    EXPECT_NE(text.find("](https://news.example/img/" + std::to_string(n) + ".jpg)"),
              std::string::npos)
        << n << ": " << text;
  }

  EXPECT_TRUE(save_feed_entry(*site.manager, "budgets",
                              entry_for("Plain", "https://news.example/plain"),
                              "https://news.example/plain")
                  .ok());
}

// What real readers keep, at its real size and under the caps as they ship: a whole book on one
// page, a photo essay of 80 photographs, a self-contained report whose weight is inlined script
// and data: pictures. Each is kept whole; the caps above refuse only what is past them.
TEST(Budgets, RealMaterialIsKeptWhole) {
  Site site{ReadingLimits{}};
  // A book: chapters of paragraphs, 5.4 MB of text.
  std::string book;
  for (int chapter = 1; book.size() < 5'800'000; ++chapter)
    book += "<h2>Chapter " + std::to_string(chapter) + "</h2>" + paragraphs(20'000);
  site.web.serve("/book", "text/html", page(book));
  // An essay: 80 photographs of about 600 KB each.
  const std::string photo = doroze::testing::make_photo(1600, 1067);
  std::string essay = paragraphs(4000);
  for (int n = 1; n <= 80; ++n) {
    site.web.serve("/photos/" + std::to_string(n) + ".jpg", "image/jpeg", photo);
    essay += "<p><img src=\"https://news.example/photos/" + std::to_string(n) +
             ".jpg\" alt=\"Photo\"></p>" + paragraphs(300);
  }
  site.web.serve("/essay", "text/html", page(essay));
  // A report of 17 MB: 5 MB of script, 16 plots as data: pictures, the text around them.
  std::string report = "<script>" + std::string(5'000'000, ';') + "</script>" + paragraphs(20'000);
  for (int n = 1; n <= 16; ++n) {
    report += "<p><img alt=\"Plot\" src=\"data:image/png;base64," + std::string(750'000, 'A') +
              "\"></p>" + paragraphs(2000);
  }
  site.web.serve("/report", "text/html", page(report));

  struct Case {
    const char* path;
    std::size_t least_text;  // the article.md holds at least this much
    std::size_t pictures;
  };
  const Case cases[] = {{"/book", 5'400'000, 0}, {"/essay", 30'000, 80}, {"/report", 45'000, 0}};
  ASSERT_GT(photo.size(), 500'000u);
  ASSERT_GT(page(report).size(), 17'000'000u);
  for (const Case& c : cases) {
    const std::string link = std::string("https://news.example") + c.path;
    auto saved = save_feed_entry(*site.manager, "real", entry_for(c.path + 1, link), link);
    ASSERT_TRUE(saved.ok()) << c.path << ": " << saved.error();
    EXPECT_FALSE(saved->fetch_error.has_value()) << c.path << ": " << *saved->fetch_error;
    EXPECT_GE(fs::file_size(saved->article_path), c.least_text) << c.path;
    const fs::path images = fs::path(saved->article_path).parent_path() / "images";
    std::size_t stored = 0;
    if (fs::exists(images)) {
      for (const auto& item : fs::directory_iterator(images))
        stored += item.path().extension() == ".jpg";
    }
    EXPECT_EQ(stored, c.pictures) << c.path;
  }
}

// A JSON Feed of millions of items is read up to its item budget and no further.
TEST(Budgets, AJsonFeedIsReadOnlyUpToItsItems) {
  std::string text = R"({"version":"https://jsonfeed.org/version/1.1","title":"Many","items":[)";
  const std::size_t items = 2'000'000;
  text.reserve(text.size() + items * 3);
  for (std::size_t i = 0; i < items; ++i) text += i == 0 ? "{}" : ",{}";
  text += "]}";
  FeedReadingLimits limits;
  limits.max_entries = 100;
  auto feed = parse_feed(text, nullptr, std::nullopt, limits);
  ASSERT_TRUE(feed.ok()) << feed.error();
  EXPECT_EQ(feed->title, "Many");
  EXPECT_EQ(feed->entries.size(), 100u);
  EXPECT_TRUE(feed->cut_short.has_value());
}

}  // namespace
}  // namespace doroze::feeds
