// What later refreshes do with an entry whose first write left something out, through a real
// feed manager over a temporary feeds folder and the loopback web: each case subscribes to a
// feed of one entry, refreshes it five times (changing what the web answers before each), and
// after every write looks at the whole stored folder. Every file in images/ is one the manifest
// names and the article shows, every manifest member exists, the record reads; a stored picture
// is never lost; and once the retries are spent (or nothing was left), a refresh asks nothing
// of the entry.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "feeds/articles/entry_record.hpp"
#include "feeds/articles/listing.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/fixtures/stored_folder.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using doroze::testing::FixtureReply;
using doroze::testing::FixtureWeb;

constexpr std::string_view kSite = "https://news.example";
// Every host the loopback web does not serve goes to a closed port: a failure of the network.
constexpr std::string_view kNowhere = "https://no-such-host.invalid:4444";

// A feed of one entry linking to /story, with a text of its own that may show pictures.
std::string feed_of_one_entry(const std::vector<std::string>& pictures = {}) {
  std::string text = "<p>The text the feed itself carries for the story.</p>";
  for (const std::string& src : pictures) text += "<img src=\"" + src + "\">";
  return fmt::format(
      R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Retries</title>)"
      R"(<link>{0}/</link><item><title>Story</title><link>{0}/story</link>)"
      R"(<guid isPermaLink="false">story-1</guid><description><![CDATA[{1}]]></description>)"
      R"(<pubDate>01 Mar 2024 10:00:00 GMT</pubDate></item></channel></rss>)",
      kSite, text);
}

// An article page showing the pictures at `sources`.
std::string page_showing(const std::vector<std::string>& sources) {
  std::string html =
      "<html><head><title>Story</title></head><body><article><h1>Story</h1><p>A paragraph long "
      "enough to be the article, with several words in it, so that the extractor keeps it as the "
      "readable part.</p>";
  for (const std::string& src : sources) html += "<p><img src=\"" + src + "\" alt=\"A photo\"></p>";
  return html + "<p>Another paragraph of the article, also with enough words to count.</p>" +
         "</article></body></html>";
}

using Folder = doroze::testing::StoredFolder;

std::string text_of(const fs::path& file) {
  auto text = read_regular_file(file);
  return text.ok() ? std::move(*text) : std::string();
}

// What holds of every stored folder, after any write.
void expect_whole(const Folder& seen, const std::string& when) {
  EXPECT_EQ(doroze::testing::folder_faults(seen), "") << when << "\n" << seen.article;
}

// A loopback web and a feeds folder of their own, for one case.
struct Site {
  Site() {
    web.serve("/feed.xml", "application/rss+xml", feed_of_one_entry());
    HttpLimits limits;
    limits.stall_timeout = 1s;
    limits.stall_bytes = 1024;
    HttpClientOptions options = web.client_options(limits);
    // The closed port every other address goes to stands for a host of the web that cannot be
    // reached, not for the user's network.
    options.counted_as_public.push_back("127.0.0.1:1");
    manager = feed_manager_new(dir.path() / "feeds", std::make_unique<HttpClient>(options),
                               events.sink());
  }

  void serve_picture(const std::string& path) { web.serve(path, "image/jpeg", picture); }
  // Headers never come: the request stalls, a failure that may pass.
  void serve_stalling(const std::string& path) {
    FixtureReply hang;
    hang.mode = FixtureReply::Body::Hang;
    web.serve(path, hang);
  }

  fs::path entry_folder() {
    auto store = manager->store().read();
    const std::vector<EntryInfo> rows = feed_entry_rows(*store, "retries");
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? fs::path() : fs::path(rows[0].article_path).parent_path();
  }

  // The requests made for the entry: its page and its pictures.
  std::size_t entry_requests() const {
    return doroze::testing::requests_under(web, "/story") +
           doroze::testing::requests_under(web, "/pics/");
  }

  std::string picture = doroze::testing::make_picture(400, 300, 3, ".jpg");
  doroze::testing::TempDir dir;
  FixtureWeb web;
  doroze::testing::RecordedFeedEvents events;
  std::shared_ptr<FeedManager> manager;
};

// Each case: what the web answers at the subscription, what it answers before refresh k
// (1..5), what the folder must show after each write, and how many refreshes write the folder
// again (the retries; after them a refresh leaves it as it is).
struct RetryCase {
  const char* what;
  std::function<void(Site&)> first;
  std::function<void(Site&, int)> before_refresh;
  // The folder, the refresh (0 for the subscription) and the requests made for the entry.
  std::function<void(const Folder&, int, std::size_t)> after;
  int rewrites = 0;
};

TEST(Retries, ARetryKeepsWhatIsStoredEndsAndLeavesAFolderThatReads) {
  const std::string a = std::string(kSite) + "/pics/a.jpg";
  const std::string b = std::string(kSite) + "/pics/b.jpg";
  const std::string never = std::string(kSite) + "/pics/never.jpg";
  const std::string missing_host = std::string(kNowhere) + "/photo.jpg";
  const std::string long_address =
      std::string(kNowhere) + "/long.jpg?pad=" + std::string(300'000, 'p');
  const auto changing = [](int version) {
    std::vector<std::string> sources;
    for (int n = 1; n <= 3; ++n)
      sources.push_back(fmt::format("{}/pics/c{}.jpg?v={}", kSite, n, version));
    return sources;
  };

  const RetryCase cases[] = {
      {"a stored picture failing at the retry that fetches the one cut",
       [&](Site& t) {
         t.web.serve("/story", "text/html", page_showing({a, b}));
         t.serve_picture("/pics/a.jpg");
         t.serve_stalling("/pics/b.jpg");
       },
       [&](Site& t, int) {
         t.serve_stalling("/pics/a.jpg");
         t.serve_picture("/pics/b.jpg");
       },
       [&](const Folder& seen, int refresh, std::size_t requests) {
         EXPECT_EQ(seen.files.size(), refresh == 0 ? 1u : 2u);
         if (refresh == 0) {
           EXPECT_EQ(seen.remote, std::vector<std::string>{b});
         }
         if (refresh >= 1) {
           EXPECT_TRUE(seen.remote.empty()) << seen.article;
         }
         if (refresh == 1) {
           EXPECT_EQ(requests, 1u) << "only the cut picture is asked for";
         }
         if (refresh > 1) {
           EXPECT_EQ(requests, 0u) << "the entry is whole";
         }
       },
       1},
      {"pictures whose addresses change at every fetch beside one that always fails",
       [&](Site& t) {
         std::vector<std::string> sources = changing(0);
         sources.push_back(never);
         t.web.serve("/story", "text/html", page_showing(sources));
         for (int n = 1; n <= 3; ++n) t.serve_picture(fmt::format("/pics/c{}.jpg", n));
         t.serve_stalling("/pics/never.jpg");
       },
       [&](Site& t, int refresh) {
         std::vector<std::string> sources = changing(refresh);
         sources.push_back(never);
         t.web.serve("/story", "text/html", page_showing(sources));
       },
       [&](const Folder& seen, int refresh, std::size_t requests) {
         EXPECT_EQ(seen.files.size(), 3u);
         EXPECT_EQ(seen.remote, std::vector<std::string>{never});
         EXPECT_EQ(requests, refresh == 0   ? 5u
                             : refresh <= 3 ? 1u
                                            : 0u)
             << "the page is not asked for again; the failing picture three times";
       },
       3},
      {"a picture at a host that does not exist beside a stored one",
       [&](Site& t) {
         t.web.serve("/story", "text/html", page_showing({a, missing_host}));
         t.serve_picture("/pics/a.jpg");
       },
       [&](Site&, int) {},
       [&](const Folder& seen, int refresh, std::size_t requests) {
         EXPECT_EQ(seen.files.size(), 1u);
         EXPECT_EQ(seen.remote, std::vector<std::string>{missing_host});
         ASSERT_TRUE(seen.record.has_value());
         EXPECT_EQ(seen.record->retries.value_or(0),
                   static_cast<std::uint32_t>(std::min(refresh, 3)));
         if (refresh > 0) {
           EXPECT_EQ(requests, 0u) << "nothing of the stored page is asked again";
         }
       },
       3},
      {"a page that answers 404",
       [&](Site& t) { t.web.serve("/story", "text/html", "<h1>Not here</h1>", 404); },
       [&](Site&, int) {},
       [&](const Folder& seen, int refresh, std::size_t requests) {
         EXPECT_NE(seen.article.find("The text the feed itself carries"), std::string::npos)
             << seen.article;
         ASSERT_TRUE(seen.record.has_value());
         EXPECT_TRUE(seen.record->fetch_error.has_value());
         if (refresh > 0) {
           EXPECT_EQ(requests, refresh <= 3 ? 1u : 0u) << "the page, three times";
         }
       },
       3},
      {"the page had at last, after the feed's text stored its pictures",
       [&](Site& t) {
         t.web.serve("/feed.xml", "application/rss+xml", feed_of_one_entry({a, b}));
         t.web.serve("/story", "text/html", "<h1>Busy</h1>", 503);
         t.serve_picture("/pics/a.jpg");
         t.serve_picture("/pics/b.jpg");
         t.serve_picture("/pics/c1.jpg");
       },
       [&](Site& t, int) {
         t.web.serve("/story", "text/html", page_showing({a, std::string(kSite) + "/pics/c1.jpg"}));
         t.serve_stalling("/pics/a.jpg");
       },
       [&](const Folder& seen, int refresh, std::size_t requests) {
         EXPECT_EQ(seen.files.size(), 2u);
         EXPECT_TRUE(seen.remote.empty()) << seen.article;
         std::set<std::string> addresses;
         for (const auto& [name, address] : seen.manifest) addresses.insert(address);
         if (refresh == 0) {
           EXPECT_EQ(addresses, (std::set<std::string>{a, b}));
         }
         if (refresh >= 1) {
           EXPECT_EQ(addresses, (std::set<std::string>{a, std::string(kSite) + "/pics/c1.jpg"}))
               << "the page's pictures, the one stored before kept as it is";
         }
         if (refresh == 1) {
           EXPECT_EQ(requests, 2u) << "the page and its new picture";
         }
         if (refresh > 1) {
           EXPECT_EQ(requests, 0u);
         }
       },
       1},
      {"one picture at a 300,000-byte address that fails",
       [&](Site& t) {
         t.web.serve("/story", "text/html", page_showing({a, long_address}));
         t.serve_picture("/pics/a.jpg");
       },
       [&](Site&, int) {},
       [&](const Folder& seen, int refresh, std::size_t requests) {
         EXPECT_LT(seen.record_bytes, 64u * 1024);
         ASSERT_TRUE(seen.record.has_value());
         EXPECT_EQ(seen.record->id, std::optional<std::string>("story-1"));
         EXPECT_EQ(seen.remote, std::vector<std::string>{long_address});
         EXPECT_FALSE(seen.record->pictures_left.has_value()) << "an address past its share";
         EXPECT_EQ(seen.files.size(), 1u);
         if (refresh > 0) {
           EXPECT_EQ(requests, 0u);
         }
       },
       0},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    c.first(site);
    auto info = subscribe(*site.manager, std::string(kSite) + "/feed.xml", 0);
    ASSERT_TRUE(info.ok()) << info.error();
    const fs::path folder = site.entry_folder();
    Folder seen = doroze::testing::look_at_folder(folder);
    expect_whole(seen, "subscribed");
    c.after(seen, 0, site.entry_requests());
    for (int refresh = 1; refresh <= 5; ++refresh) {
      SCOPED_TRACE(fmt::format("refresh {}", refresh));
      c.before_refresh(site, refresh);
      site.web.forget_requests();
      const std::string record_before = text_of(folder / "entry.json");
      auto refreshed = refresh_one(*site.manager, "retries");
      ASSERT_TRUE(refreshed.ok()) << refreshed.error();
      EXPECT_TRUE(refreshed->empty()) << "a retried entry is no new entry";
      seen = doroze::testing::look_at_folder(folder);
      expect_whole(seen, "refreshed");
      c.after(seen, refresh, site.entry_requests());
      const bool rewritten = text_of(folder / "entry.json") != record_before;
      EXPECT_EQ(rewritten, refresh <= c.rewrites) << "whether the refresh wrote the entry again";
    }
  }
}

}  // namespace
}  // namespace doroze::feeds
