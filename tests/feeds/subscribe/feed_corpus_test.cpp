// The real feeds of the shared corpus, each subscribed with every entry through the real
// subscription path: the feed served on loopback with its content type, every entry's page
// answered by a stand-in article for whatever host it names, the stored entries listed as the
// page lists them and compared with a peer's reading of the same bytes (missing entries, links
// that differ, titles and authors as text, dates). Prints a summary and every difference (what
// the feed readers make of the bytes is the parser's to answer for); fails only where the store
// loses what the parser read: an entry with a link, distinct by its id or else its link, that is
// not stored. A second pass lives each feed's entries through four refreshes whose pages first
// fail and then answer, and holds every stored folder whole at each.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "feeds/articles/entry_folders.hpp"
#include "feeds/articles/listing.hpp"
#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/fixtures/stored_folder.hpp"
#include "feeds/manager.hpp"
#include "feeds/parse/feed_document.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "feeds/url/url.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/time_parse.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using doroze::testing::FixtureReply;
using doroze::testing::FixtureWeb;
using doroze::testing::RecordedFeedEvents;

fs::path corpus_dir() { return fs::path(DOROZE_SOURCE_DIR) / ".." / "shared" / "corpus" / "feeds"; }

std::optional<std::string> text_of(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Names a TLS certificate can carry.
bool is_plain_host(std::string_view host) {
  if (host.empty() ||
      host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string_view::npos) {
    return false;
  }
  return host.find_first_not_of("0123456789.") != std::string_view::npos;  // not an address
}

std::optional<std::int64_t> seconds_of(const std::optional<std::string>& date) {
  if (!date) return std::nullopt;
  auto moment = parse_rfc3339(*date);
  if (!moment) return std::nullopt;
  return moment->seconds;
}

struct Tally {
  std::size_t feeds = 0, failed = 0, lost = 0, expected = 0, with_link = 0, stored = 0, missing = 0,
              extra = 0, titles = 0, authors = 0, dates = 0, dated = 0;
  std::vector<std::string> differences;
};

void compare_feed(const fs::path& file, const std::string& corpus, Tally& tally) {
  const std::string name = file.filename().string();
  auto expected_text = read_regular_file(fs::path(file.string() + ".expected.json"));
  auto feed_bytes = read_regular_file(file);
  ASSERT_TRUE(expected_text.ok() && feed_bytes.ok()) << file;
  const JsonTree tree = read_json_tree(*expected_text);
  ASSERT_FALSE(tree.fault) << file;
  const Json& expected = tree.value;
  const Json& peer_entries = expected.at("entries");

  std::vector<std::string> hosts;
  for (const Json& entry : peer_entries) {
    if (auto link = text_of(entry, "link")) {
      if (auto url = Url::parse(*link); url && is_plain_host(url->host())) {
        hosts.push_back(url->host());
      }
    }
  }
  FixtureWeb web({}, hosts);
  FixtureReply page;
  page.content_type = "text/html";
  page.body =
      "<html><head><title>Stand-in</title></head><body><article><h1>Stand-in</h1><p>A page that "
      "stands for the entry's own, long enough to be taken for the article by the extractor, with "
      "words enough.</p><p>Another paragraph of the same page, with words enough to count.</p>"
      "</article></body></html>";
  web.serve_default(page);
  const std::string path = fmt::format("/feeds/{}/{}", corpus, name);
  web.serve(path, text_of(expected, "content_type").value_or("application/xml"), *feed_bytes);

  doroze::testing::TempDir dir;
  RecordedFeedEvents events;
  auto manager = feed_manager_new(
      dir.path() / "feeds", std::make_unique<HttpClient>(web.client_options()), events.sink());
  // A public name the fixture web answers on port 80; the peer read the feed at 127.0.0.1.
  const std::string origin = "http://feeds.example";
  ++tally.feeds;
  auto info = subscribe(*manager, origin + path, 0);
  const auto note = [&](std::string line) {
    tally.differences.push_back(fmt::format("{}/{}: {}", corpus, name, std::move(line)));
  };
  if (!info) {
    ++tally.failed;
    note("subscription failed: " + info.error());
    return;
  }
  std::vector<EntryInfo> rows;
  {
    auto store = manager->store().read();
    rows = feed_entry_rows(*store, info->id);
  }
  tally.stored += rows.size();
  // What the parser read: every entry with a link is stored, one folder per id (else per link).
  {
    const auto base = Url::parse(origin + path);
    auto parsed = parse_feed(*feed_bytes, base ? &*base : nullptr);
    std::set<std::string> distinct;
    if (parsed) {
      for (const FeedEntry& entry : reduce_feed(std::move(*parsed)).entries) {
        if (entry.link)
          distinct.insert(entry.id ? "id " + *entry.id : "link " + source_key(*entry.link));
      }
    }
    if (parsed && rows.size() != distinct.size()) {
      tally.lost += distinct.size() > rows.size() ? distinct.size() - rows.size() : 0;
      note(fmt::format("stored {} of the {} distinct entries with a link the parser read",
                       rows.size(), distinct.size()));
    }
  }

  // Rows by link, in the form compared (the server's origin as the peer saw it).
  const auto key_of = [&](std::string link) {
    if (link.starts_with(origin)) link = "http://127.0.0.1" + link.substr(origin.size());
    return source_key(link);
  };
  std::multimap<std::string, std::size_t> by_link;
  for (std::size_t i = 0; i < rows.size(); ++i) by_link.emplace(key_of(rows[i].source_url), i);
  std::set<std::size_t> matched;

  for (const Json& entry : peer_entries) {
    ++tally.expected;
    const auto link = text_of(entry, "link");
    const std::string title = text_of(entry, "title").value_or("");
    if (!link) continue;
    ++tally.with_link;
    // Of the rows with this link, the one with the same title, else the first left.
    const auto [from, to] = by_link.equal_range(key_of(*link));
    std::optional<std::size_t> found;
    for (auto it = from; it != to; ++it) {
      if (matched.contains(it->second)) continue;
      if (!found) found = it->second;
      if (rows[it->second].title == title) {
        found = it->second;
        break;
      }
    }
    if (!found) {
      ++tally.missing;
      note(fmt::format("missing: {} | {}", title, *link));
      continue;
    }
    matched.insert(*found);
    const EntryInfo& row = rows[*found];
    if (row.title != title) {
      ++tally.titles;
      note(fmt::format("title: ours {:?} peer {:?}", row.title, title));
    }
    const auto author = text_of(entry, "author");
    if (row.author != author) {
      ++tally.authors;
      note(fmt::format("author: ours {:?} peer {:?}", row.author.value_or("(none)"),
                       author.value_or("(none)")));
    }
    const auto peer_date = text_of(entry, "date");
    if (peer_date) {
      ++tally.dated;
      if (seconds_of(row.date) != seconds_of(peer_date)) {
        ++tally.dates;
        note(fmt::format("date: ours {} peer {} (raw {})", row.date.value_or("(none)"), *peer_date,
                         text_of(entry, "date_raw").value_or("(none)")));
      }
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (matched.contains(i)) continue;
    ++tally.extra;
    note(fmt::format("stored, not in the peer's reading by that link: {} | {}", rows[i].title,
                     key_of(rows[i].source_url)));
  }
}

TEST(FeedCorpus, StoredEntriesMatchThePeersReading) {
  if (!fs::is_directory(corpus_dir())) {
    GTEST_SKIP() << "the feed corpus is absent (" << corpus_dir().lexically_normal()
                 << "): nothing to compare";
  }
  Tally tally;
  for (const std::string corpus : {"rss-parser", "miniflux"}) {
    std::vector<fs::path> feeds;
    for (const auto& item : fs::directory_iterator(corpus_dir() / corpus)) {
      const fs::path& path = item.path();
      if (path.string().ends_with(".expected.json")) continue;
      if (fs::exists(path.string() + ".expected.json")) feeds.push_back(path);
    }
    std::sort(feeds.begin(), feeds.end());
    for (const fs::path& feed : feeds) compare_feed(feed, corpus, tally);
  }
  for (const std::string& line : tally.differences) std::cout << line << "\n";
  std::cout << fmt::format(
      "feed corpus: {} feeds ({} failed to subscribe), {} entries the parser read but the store "
      "lost; {} peer entries ({} with a link), {} stored; "
      "missing {}, stored beyond the peer's links {}, titles differing {}, authors differing {}, "
      "dates differing {} of {} dated\n",
      tally.feeds, tally.failed, tally.lost, tally.expected, tally.with_link, tally.stored,
      tally.missing, tally.extra, tally.titles, tally.authors, tally.dates, tally.dated);
  EXPECT_EQ(tally.lost, 0u);
}

// The life of each real feed's stored entries over four refreshes. At the subscription every
// entry's page answers an error (whose bytes are a picture), so each entry is stored from the
// feed's own text, its pictures stored; at the first refresh the pages still fail; at the second
// they answer a stand-in article without pictures. After every write each folder is whole (images/,
// its manifest and the article agree; entry.json reads), no entry is added or lost, the feed's text
// and its pictures stay until the page is had, and once it is, a refresh asks nothing of the
// entries.
struct Life {
  std::size_t feeds = 0, entries = 0, faults = 0, lost = 0, pictures_kept = 0, pictures_before = 0,
              pages_had = 0, had_at_once = 0;
  std::vector<std::size_t> requests;  // the entries' requests at each refresh
  std::vector<std::string> lines;
};

void live_through_refreshes(const fs::path& file, const std::string& corpus, Life& life) {
  const std::string name = file.filename().string();
  auto expected_text = read_regular_file(fs::path(file.string() + ".expected.json"));
  auto feed_bytes = read_regular_file(file);
  ASSERT_TRUE(expected_text.ok() && feed_bytes.ok()) << file;
  const JsonTree tree = read_json_tree(*expected_text);
  ASSERT_FALSE(tree.fault) << file;
  std::vector<std::string> hosts;
  for (const Json& entry : tree.value.at("entries")) {
    if (auto link = text_of(entry, "link")) {
      if (auto url = Url::parse(*link); url && is_plain_host(url->host()))
        hosts.push_back(url->host());
    }
  }
  FixtureWeb web({}, hosts);
  // An error answer is no page, but its bytes, a picture, are stored as the feed text's pictures.
  FixtureReply failing;
  failing.status = 503;
  failing.content_type = "image/jpeg";
  failing.body = doroze::testing::make_picture(64, 48, 3, ".jpg");
  web.serve_default(failing);
  const std::string path = fmt::format("/feeds/{}/{}", corpus, name);
  web.serve(path, text_of(tree.value, "content_type").value_or("application/xml"), *feed_bytes);
  doroze::testing::TempDir dir;
  RecordedFeedEvents events;
  auto manager = feed_manager_new(
      dir.path() / "feeds", std::make_unique<HttpClient>(web.client_options()), events.sink());
  auto info = subscribe(*manager, "http://feeds.example" + path, 0);
  if (!info) return;  // told by the comparison above
  ++life.feeds;
  const auto rows = [&] {
    auto store = manager->store().read();
    return feed_entry_rows(*store, info->id);
  };
  // A refresh prunes to the subscription's retention; the entries it keeps are what counts.
  std::size_t stored = rows().size();
  {
    auto store = manager->store().read();
    for (const FeedSubscription& feed : store->config.feeds) {
      if (feed.id == info->id) stored = std::min<std::size_t>(stored, feed.retention);
    }
  }
  life.entries += stored;
  // The stored pictures of each entry, and how many entries hold their page.
  const auto look = [&](const std::string& when) {
    std::map<std::string, std::size_t> pictures;
    std::size_t had = 0;
    for (const EntryInfo& row : rows()) {
      const doroze::testing::StoredFolder seen =
          doroze::testing::look_at_folder(fs::path(row.article_path).parent_path());
      pictures[row.id] = seen.files.size();
      had += seen.record && !seen.record->fetch_error;
      if (const std::string faults = doroze::testing::folder_faults(seen); !faults.empty()) {
        ++life.faults;
        life.lines.push_back(fmt::format("{}/{} {} {}: {}", corpus, name, row.id, when, faults));
      }
    }
    return std::pair(pictures, had);
  };
  const auto [pictures_before, had_before] = look("subscribed");
  life.had_at_once += had_before;  // links to the feed itself, which answers

  FixtureReply page;
  page.content_type = "text/html";
  page.body =
      "<html><head><title>Stand-in</title></head><body><article><h1>Stand-in</h1><p>A page that "
      "stands for the entry's own, long enough to be taken for the article by the extractor, with "
      "words enough.</p><p>Another paragraph of the same page, with words enough to count.</p>"
      "</article></body></html>";
  life.requests.resize(4);
  for (int refresh = 1; refresh <= 4; ++refresh) {
    if (refresh == 2) web.serve_default(page);
    web.forget_requests();
    auto refreshed = refresh_one(*manager, info->id);
    ASSERT_TRUE(refreshed.ok()) << name << ": " << refreshed.error();
    EXPECT_TRUE(refreshed->empty()) << name << ": an entry tried again is no new entry";
    std::size_t asked = 0;
    for (const std::string& seen : web.paths()) asked += seen != path;
    life.requests[refresh - 1] += asked;
    const std::size_t now = rows().size();
    if (now != stored) {
      life.lost += stored > now ? stored - now : 0;
      life.lines.push_back(fmt::format("{}/{}: {} entries after refresh {}, {} before", corpus,
                                       name, now, refresh, stored));
    }
    const auto [pictures, had] = look(fmt::format("after refresh {}", refresh));
    if (refresh == 1) {
      for (const auto& [id, count] : pictures) {
        life.pictures_kept += count;
        if (const auto before = pictures_before.find(id); before != pictures_before.end())
          life.pictures_before += before->second;
      }
    }
    if (refresh == 4) {
      life.pages_had += had;
      for (const EntryInfo& row : rows()) {
        if (row.fetch_error)
          life.lines.push_back(fmt::format("{}/{} {}: no page after four refreshes: {}", corpus,
                                           name, row.id, *row.fetch_error));
      }
    }
  }
}

TEST(FeedCorpus, StoredEntriesStayWholeThroughTheirRetries) {
  if (!fs::is_directory(corpus_dir())) {
    GTEST_SKIP() << "the feed corpus is absent (" << corpus_dir().lexically_normal()
                 << "): nothing to refresh";
  }
  Life life;
  for (const std::string corpus : {"rss-parser", "miniflux"}) {
    std::vector<fs::path> feeds;
    for (const auto& item : fs::directory_iterator(corpus_dir() / corpus)) {
      const fs::path& path = item.path();
      if (!path.string().ends_with(".expected.json") &&
          fs::exists(path.string() + ".expected.json"))
        feeds.push_back(path);
    }
    std::sort(feeds.begin(), feeds.end());
    for (const fs::path& feed : feeds) live_through_refreshes(feed, corpus, life);
  }
  for (const std::string& line : life.lines) std::cout << line << "\n";
  std::cout << fmt::format(
      "feed corpus through four refreshes: {} feeds, {} entries; folders not whole {}, entries "
      "lost {}; pictures of the feeds' text stored {}, kept through the failed retry {}; pages had "
      "at the subscription {} (links to the feed itself), after the second refresh {}; the "
      "entries' requests at refresh 1..4: {} {} {} {}\n",
      life.feeds, life.entries, life.faults, life.lost, life.pictures_before, life.pictures_kept,
      life.had_at_once, life.pages_had, life.requests[0], life.requests[1], life.requests[2],
      life.requests[3]);
  EXPECT_EQ(life.faults, 0u);
  EXPECT_EQ(life.lost, 0u);
  EXPECT_EQ(life.pictures_kept, life.pictures_before);
  EXPECT_EQ(life.requests[2] + life.requests[3], 0u) << "whole entries are asked nothing";
}

}  // namespace
}  // namespace doroze::feeds
