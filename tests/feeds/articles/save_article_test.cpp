// Saving a feed entry through the manager against the loopback web: the folder, its files and
// the row answered, and the failures that must write nothing.
#include "feeds/articles/save_article.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "feeds/articles/listing.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/fixture_server.hpp"
#include "feeds/fixtures/no_events.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/images/picture.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"
#include "support/json.hpp"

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

// A page that cannot be had still stores the entry, from the feed's own text, and says why;
// ids that name no folder of ours write nothing.
TEST(SaveFeedEntry, AFailedFetchStoresTheFeedsTextAndAnUnsafeIdWritesNothing) {
  Fixture f;
  FeedEntry entry{"Gone", "http://site.example/gone", std::nullopt, std::nullopt};
  entry.content = "<p>What the feed <em>says</em>.</p>";
  auto gone = save_feed_entry(*f.manager, "the-feed", entry, "http://site.example/gone");
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_EQ(gone->fetch_error, "Failed to fetch article: HTTP status 404");
  auto text = read_regular_file(f.manager->dir() / "the-feed" / "undated-gone" / "article.md");
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find("\n\nWhat the feed *says*."), std::string::npos) << *text;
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

// Image addresses as pages write them reach the server as they stand, are recorded so in the
// manifest, and the Markdown points at the stored copies.
TEST(SaveFeedEntry, FetchesImagesAtTheAddressesThePageWrote) {
  Fixture f;
  struct Case {
    const char* src;       // as the page writes it
    const char* received;  // the path and query the server sees
    const char* stored;    // the file it is stored as
  };
  const Case cases[] = {
      {"/img/photo.jpg?w=1200&amp;h=800", "/img/photo.jpg?w=1200&h=800", "photo.thumb.jpg"},
      {"http://site.example/img/File_(1).jpg", "/img/File_(1).jpg", "File_-1.thumb.jpg"},
      {"../img/with space.jpg", "/img/with%20space.jpg", "with-20space.thumb.jpg"},
      {"//site.example/img/back\\slash*star.jpg?q=a*b#frag", "/img/back/slash*star.jpg?q=a*b",
       "slash-star.thumb.jpg"},
      {"/img/caf%C3%A9.jpg", "/img/caf%C3%A9.jpg", "caf-C3-A9.thumb.jpg"},
  };
  std::string page =
      "<html><head><title>Pictures</title></head><body><article><p>A paragraph long enough to be "
      "the article, with several words in it, so that the extractor keeps it as the readable "
      "part of the page.</p>";
  const std::string picture = make_picture(40, 30, 3, ".jpg");
  for (const Case& c : cases) {
    page += std::string("<p><img src=\"") + c.src + "\" alt=\"x\"></p>";
    f.web.serve(c.received, "image/jpeg", picture);
  }
  page += "</article></body></html>";
  f.web.serve("/gallery/page", "text/html", page);
  FeedEntry entry{"Pictures", "http://site.example/gallery/page", std::nullopt, std::nullopt};
  auto row = save_feed_entry(*f.manager, "the-feed", entry, *entry.link);
  ASSERT_TRUE(row.ok()) << row.error();

  std::vector<std::string> received;
  for (const std::string& target : f.web.targets())
    if (target.starts_with("/img/")) received.push_back(target);
  const fs::path folder = f.manager->dir() / "the-feed" / "undated-pictures";
  const std::string article = read_regular_file(folder / "article.md").value();
  const std::string manifest = read_regular_file(folder / "images" / "manifest.json").value();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    expected.push_back(c.received);
    EXPECT_NE(article.find(std::string("](images/") + c.stored + ")"), std::string::npos)
        << c.stored << " in " << article;
    EXPECT_NE(manifest.find(std::string("\"original_url\": \"http://site.example") + c.received),
              std::string::npos)
        << c.received << " in " << manifest;
  }
  EXPECT_EQ(received, expected);
  EXPECT_EQ(article.find("http://site.example/img"), std::string::npos) << article;
}

// Two pictures whose addresses end in one name are two files, the later with a suffix; the same
// address shown twice is one file. Saving again keeps every stored picture under its name, also
// in an article stored when the two shared one file (its manifest named the later address); a
// manifest's names that are none of ours are not used.
TEST(SaveFeedEntry, EveryPictureIsItsOwnFile) {
  Fixture f;
  const std::string a = "http://site.example/img/a/photo.jpg";
  const std::string b = "http://site.example/img/b/photo.jpg";
  f.web.serve("/img/a/photo.jpg", "image/jpeg", make_picture(300, 200, 3, ".jpg"));
  f.web.serve("/img/b/photo.jpg", "image/jpeg", make_picture(120, 60, 3, ".jpg"));
  const auto page = [](const std::vector<std::string>& pictures) {
    std::string html =
        "<html><head><title>Photos</title></head><body><article><p>A paragraph long enough to "
        "be the article, with several words in it, so that the extractor keeps it.</p>";
    for (const std::string& src : pictures) html += "<p><img src=\"" + src + "\" alt=\"p\"></p>";
    return html + "</article></body></html>";
  };
  const fs::path folder = f.manager->dir() / "the-feed" / "undated-photos";
  const fs::path images = folder / "images";
  const auto manifest_of = [&](const std::map<std::string, std::string>& files) {
    std::string text = "{";
    for (const auto& [name, url] : files) {
      text += (text.size() > 1 ? ", \"" : "\"") + name + R"(": {"original_url": ")" + url +
              R"(", "original_size": 1, "compressed_size": 1})";
    }
    ASSERT_TRUE(atomic_replace(images / "manifest.json", text + "}").ok());
  };
  // An article stored when one name served both addresses: the file holds the later picture.
  const auto stored_before = [&] {
    fs::remove(images / "photo.thumb.jpg");
    fs::rename(images / "photo-2.thumb.jpg", images / "photo.thumb.jpg");
    manifest_of({{"photo.thumb.jpg", b}});
  };
  const auto planted = [&] {
    manifest_of({{"../photo.thumb.jpg", a}, {"manifest.json", b}, {"photo-2.thumb.jpg", b}});
  };
  struct Case {
    const char* what;
    std::vector<std::string> shown;
    std::function<void()> before;
    std::map<std::string, std::string> names;  // address to file
  };
  const Case cases[] = {
      {"first save", {a, b, a}, {}, {{a, "photo.thumb.jpg"}, {b, "photo-2.thumb.jpg"}}},
      {"saved again, other order", {b, a}, {}, {{a, "photo.thumb.jpg"}, {b, "photo-2.thumb.jpg"}}},
      {"stored before", {a, b}, stored_before, {{b, "photo.thumb.jpg"}, {a, "photo-2.thumb.jpg"}}},
      {"names not ours", {a, b}, planted, {{a, "photo.thumb.jpg"}, {b, "photo-2.thumb.jpg"}}},
  };
  for (const Case& c : cases) {
    if (c.before) c.before();
    f.web.serve("/photos", "text/html", page(c.shown));
    f.web.forget_requests();
    FeedEntry entry{"Photos", "http://site.example/photos", std::nullopt, std::nullopt};
    ASSERT_TRUE(save_feed_entry(*f.manager, "the-feed", entry, *entry.link).ok()) << c.what;
    EXPECT_EQ(doroze::testing::requests_under(f.web, "/img/a/"), 1u) << c.what;

    const std::string article = read_regular_file(folder / "article.md").value();
    auto manifest = parse_strict(read_regular_file(images / "manifest.json").value());
    ASSERT_TRUE(manifest.ok()) << c.what;
    EXPECT_EQ(manifest->size(), 2u) << c.what;
    std::set<std::string> files;
    for (const auto& item : fs::directory_iterator(images)) files.insert(item.path().filename());
    EXPECT_EQ(files,
              (std::set<std::string>{"manifest.json", "photo.thumb.jpg", "photo-2.thumb.jpg"}))
        << c.what;
    for (const auto& [url, name] : c.names) {
      EXPECT_EQ((*manifest)[name]["original_url"], url) << c.what;
      EXPECT_NE(article.find("](images/" + name + ")"), std::string::npos) << c.what << article;
      auto picture = decode_picture(read_regular_file(images / name).value());
      ASSERT_TRUE(picture.ok()) << c.what;
      EXPECT_EQ(picture->width(), url == a ? 300 : 120) << c.what << " " << name;
    }
    EXPECT_FALSE(fs::exists(folder / "photo.thumb.jpg")) << c.what;
  }
}

// Different pages of one site with one title each keep a folder of their own; saving a page
// again replaces its own.
TEST(SaveWebPage, TwoPagesWithOneTitleAreTwoRows) {
  Fixture f;
  const auto page = [](const std::string& words) {
    return "<html><head><title>Weekly Notes</title></head><body><article><p>" + words +
           " is what this week's paragraph is about, long enough to be the article that the "
           "extractor keeps as the readable part.</p></article></body></html>";
  };
  f.web.serve("/notes/1", "text/html", page("Rain"));
  f.web.serve("/notes/2", "text/html", page("Snow"));
  for (const char* path : {"/notes/1", "/notes/2", "/notes/1"}) {
    auto row = save_web_page(*f.manager, std::string("https://site.example") + path);
    ASSERT_TRUE(row.ok()) << row.error();
  }
  const auto rows = saved_article_rows(*f.manager->store().read(), "site-example");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "saved/site-example/weekly-notes-2");
  EXPECT_EQ(rows[0].source_url, "https://site.example/notes/2");
  EXPECT_EQ(rows[1].id, "saved/site-example/weekly-notes");
  EXPECT_EQ(rows[1].source_url, "https://site.example/notes/1");
  EXPECT_EQ(rows[0].title, "Weekly Notes");
}

// A page whose link is a file (here a gigabyte of audio) is saved as a link card named after the
// file, without its body; saving or reloading it again keeps its folder and its title.
TEST(SaveWebPage, ALinkToAFileIsSavedAsALinkCard) {
  Fixture f;
  FixtureReply episode;
  episode.content_type = "audio/mpeg";
  episode.mode = FixtureReply::Body::Huge;
  episode.declared_length = std::uint64_t{1} << 30;
  f.web.serve("/podcast/Episode 42.mp3", episode);
  const std::string url = "https://site.example/podcast/Episode%2042.mp3";
  auto row = save_web_page(*f.manager, url);
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(row->title, "Episode 42.mp3");
  const std::string card =
      "# Episode 42.mp3\n\n**[Listen to the audio](" + url + ")**\n\n*Audio: audio/mpeg*\n";
  const auto article = read_regular_file(row->article_path);
  ASSERT_TRUE(article.ok());
  EXPECT_NE(article->find(card), std::string::npos) << *article;
  EXPECT_FALSE(row->preview_path);

  auto again = save_web_page(*f.manager, url);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->id, row->id);
  auto reloaded = reload_saved_article(*f.manager, row->article_path);
  ASSERT_TRUE(reloaded.ok()) << reloaded.error();
  EXPECT_EQ(reloaded->title, "Episode 42.mp3");
  EXPECT_NE(read_regular_file(row->article_path).value().find(card), std::string::npos);
  const auto paths = f.web.paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/podcast/Episode 42.mp3"), 3);
  EXPECT_EQ(saved_article_rows(*f.manager->store().read(), "site-example").size(), 1u);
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
