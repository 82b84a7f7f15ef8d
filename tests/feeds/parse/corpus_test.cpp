// The feed parser on the feed corpus (../shared/corpus/feeds/ beside the repository): every feed
// read from its bytes with the content type it is served with, as fetch_feed reads it, and each
// entry's title, link, id, author and date set beside the peer's reading of the same bytes
// (NAME.expected.json). Only the parser is tried here; serving, subscribing and storing are the
// feed store's harness.
//
// Every difference is printed. The peer is not always right: the differences whose cause is
// known are listed below with it, and the test fails on any other, so that a parser fault the
// corpus shows does not pass unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/html/charset.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/time_parse.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

fs::path corpus_root() { return fs::path(DOROZE_SOURCE_DIR) / ".." / "shared/corpus/feeds"; }

// The address the peer read each feed from; its links resolve against it.
std::string served_address(const std::string& corpus, const std::string& name) {
  return "http://127.0.0.1/feeds/" + corpus + "/" + name;
}

std::optional<std::string> text_or_none(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The facts compared, as the program keeps them (absent texts as "-").
struct Facts {
  std::string title, link, id, author, date;
};

constexpr std::string_view kFields[] = {"title", "link", "id", "author", "date"};

const std::string& fact(const Facts& facts, std::string_view field) {
  if (field == "title") return facts.title;
  if (field == "link") return facts.link;
  if (field == "id") return facts.id;
  if (field == "author") return facts.author;
  return facts.date;
}

// An address in its normalised form, as the program keeps its links ("http://a.example" is
// "http://a.example/"): the same address written two ways is one address.
std::string normalised_link(std::optional<std::string> link) {
  if (!link) return "-";
  auto url = Url::parse(*link);
  return url ? url->href() : *link;
}

Facts peer_facts(const Json& entry) {
  // The peer writes its dates as the program does ("2024-03-05T10:00:00+00:00").
  return Facts{text_or_none(entry, "title").value_or("Untitled"),
               normalised_link(text_or_none(entry, "link")),
               text_or_none(entry, "id").value_or("-"), text_or_none(entry, "author").value_or("-"),
               text_or_none(entry, "date").value_or("-")};
}

Facts our_facts(const FeedEntry& entry) {
  return Facts{entry.title, entry.link.value_or("-"), entry.id.value_or("-"),
               entry.author.value_or("-"), entry.date.value_or("-")};
}

// A difference whose cause is known: the feed ("corpus/NAME"), the field, and why. An entry
// index of -1 stands for every entry of the feed.
struct Known {
  std::string_view feed;
  int entry;
  std::string_view field;
  std::string_view cause;
};

const Known kKnown[] = {
    // An Atom entry without an author has the feed's (RFC 4287, 4.2.1); the peer gives none.
    {"rss-parser/heise.atom", -1, "author", "the feed's author, as Atom says"},
    // The peer drops the fraction of a second that the feed writes ("08:35:00.001-07:00").
    {"rss-parser/feedburner.atom", -1, "date", "milliseconds kept"},
    {"rss-parser/many-links.rss", -1, "date", "milliseconds kept"},
    // The peer resolves ids as addresses against the feed's; an id is a name, kept as written.
    {"rss-parser/reddit-home.rss", -1, "id", "relative id kept as written"},
    {"rss-parser/itunes-missing-image.rss", 97, "id", "id kept as written"},
    {"rss-parser/itunes-missing-image.rss", 118, "id", "id kept as written"},
    // Two episodes of different titles under one guid: each is known by it with its link and
    // title, so that both are kept.
    {"rss-parser/itunes-missing-image.rss", 16, "id", "a shared id told apart"},
    {"rss-parser/itunes-missing-image.rss", 17, "id", "a shared id told apart"},
    // UTF-8 bytes under a declaration of Windows-1252: the peer shows "Euro â‚¬".
    {"miniflux/encoding_windows-1252-incorrect-prolog.xml", -1, "feed title", "read as UTF-8"},
    // A no-break space (U+00A0) is text: kept where the feed wrote it; the peer collapses it
    // with the white space.
    {"miniflux/parser_no_encoding_ISO-8859-1.xml", 1, "title", "no-break space kept"},
    {"rss-parser/encoding.rss", 34, "title", "no-break space kept"},
    {"rss-parser/uolNoticias.rss", 2, "title", "no-break space kept"},
    // An empty <link>: the peer gives the empty text, the program no link.
    {"miniflux/parser_no_encoding_ISO-8859-1.xml", 3, "link", "an empty link is none"},
    // The peer takes an Atom id ("tag:github.com,2008:...") for the link of an entry without
    // one; it is no address.
    {"rss-parser/missing-fields.atom", 0, "link", "a tag: id is no page"},
};

bool known(const std::string& feed, std::size_t entry, std::string_view field) {
  for (const Known& k : kKnown) {
    if (k.feed == feed && k.field == field && (k.entry < 0 || k.entry == static_cast<int>(entry)))
      return true;
  }
  return false;
}

struct Tally {
  std::size_t feeds = 0, peer_entries = 0, our_entries = 0, all_equal = 0;
  std::map<std::string_view, std::size_t> equal;  // per field, over the entries both read
  std::size_t compared = 0;
  std::vector<std::string> unexplained;
};

void compare_feed(const fs::path& file, const std::string& corpus, Tally& tally) {
  const std::string name = file.filename().string();
  const std::string feed_name = corpus + "/" + name;
  auto bytes = read_regular_file(file);
  auto expected_text = read_regular_file(file.string() + ".expected.json");
  ASSERT_TRUE(bytes.ok() && expected_text.ok()) << feed_name;
  const JsonTree expected = read_json_tree(*expected_text);
  ASSERT_FALSE(expected.fault) << feed_name << ".expected.json";
  const Json& peer = expected.value;
  const std::string content_type = text_or_none(peer, "content_type").value_or("");

  const auto base = Url::parse(served_address(corpus, name));
  const std::optional<std::string> charset = content_type_charset(content_type);
  auto document = parse_feed(*bytes, base ? &*base : nullptr, charset);
  ++tally.feeds;

  const Json& peer_entries = peer.at("entries");
  tally.peer_entries += peer_entries.size();
  const auto note = [&](const std::string& line, bool explained) {
    std::cout << (explained ? "  known  " : "  DIFFER ") << line << "\n";
    if (!explained) tally.unexplained.push_back(line);
  };
  if (!document) {
    note(feed_name + ": not read: " + document.error(),
         peer_entries.empty() || known(feed_name, 0, "feed"));
    return;
  }
  const ParsedFeed feed = reduce_feed(std::move(*document));
  tally.our_entries += feed.entries.size();

  const std::string peer_title = text_or_none(peer, "title").value_or("Untitled Feed");
  if (feed.title != peer_title) {
    note(feed_name + " feed title: \"" + feed.title + "\" | peer \"" + peer_title + "\"",
         known(feed_name, -1, "feed title"));
  }
  const std::string peer_link = normalised_link(text_or_none(peer, "link"));
  const std::string our_link = normalised_link(feed.link);
  if (our_link != peer_link) {
    note(feed_name + " feed link: " + our_link + " | peer " + peer_link,
         known(feed_name, -1, "feed link"));
  }
  if (feed.entries.size() != peer_entries.size()) {
    note(feed_name + ": " + std::to_string(feed.entries.size()) + " entries | peer " +
             std::to_string(peer_entries.size()),
         known(feed_name, -1, "entries"));
  }
  const std::size_t both = std::min(feed.entries.size(), peer_entries.size());
  for (std::size_t i = 0; i < both; ++i) {
    const Facts ours = our_facts(feed.entries[i]);
    const Facts theirs = peer_facts(peer_entries[i]);
    ++tally.compared;
    bool all = true;
    for (std::string_view field : kFields) {
      const bool same = fact(ours, field) == fact(theirs, field);
      if (same) {
        ++tally.equal[field];
        continue;
      }
      if (field != "id") all = false;
      note(feed_name + " #" + std::to_string(i) + " " + std::string(field) + ": \"" +
               fact(ours, field) + "\" | peer \"" + fact(theirs, field) + "\"",
           known(feed_name, i, field));
    }
    if (all) ++tally.all_equal;
  }
}

TEST(FeedCorpus, ParsesEachFeedAsThePeerReadsIt) {
  const fs::path root = corpus_root();
  if (!fs::is_directory(root)) {
    GTEST_SKIP() << "the feed corpus is absent (looked for " << root.string() << ")";
  }
  Tally tally;
  for (const std::string corpus : {"miniflux", "rss-parser"}) {
    std::set<fs::path> files;
    if (!fs::is_directory(root / corpus)) continue;
    for (const auto& item : fs::directory_iterator(root / corpus)) {
      const fs::path path = item.path();
      if (path.extension() == ".json" || !fs::exists(path.string() + ".expected.json")) continue;
      files.insert(path);
    }
    for (const fs::path& file : files) compare_feed(file, corpus, tally);
  }
  std::cout << "feeds " << tally.feeds << ", entries " << tally.our_entries << " (peer "
            << tally.peer_entries << "), compared " << tally.compared << "; equal: ";
  for (std::string_view field : kFields) std::cout << field << " " << tally.equal[field] << " ";
  std::cout << "; link, title, author and date all equal: " << tally.all_equal << "\n";
  EXPECT_GT(tally.feeds, 0u);
  EXPECT_TRUE(tally.unexplained.empty())
      << tally.unexplained.size() << " differences without a known cause (printed above)";
}

}  // namespace
}  // namespace doroze
