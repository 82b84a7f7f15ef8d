/*
 * Checks the JSON text of the subscription and entry-state files purely in memory, without
 * touching a disk. Writer output is compared byte for byte and then parsed back to an equal value,
 * so a change of layout or member order fails here. The parser is then fed variations of one valid
 * subscription, built by feeds_with, to fix which members are required, which fall back to
 * defaults and which are ignored.
 */
#include "feeds/store/store_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace doroze {
namespace {

// The quotes and Greek letters test escaping and UTF-8 output. One optional member is set and the
// other is empty, so both written forms occur.
FeedSubscription tech_news() {
  return {"tech-news",
          "https://example.org/feed.xml",
          "Tech \"News\" Τεχνολογία",
          "https://example.org/",
          "tech-news/favicon.png",
          "2025-01-31T09:15:02.123456700+00:00",
          std::nullopt,
          100,
          true};
}

// The form uses two-space indents, keeps empty containers on one line and has no final line break.
TEST(FeedStoreFiles, EmptyStoreIsWrittenInThePrettyForm) {
  EXPECT_EQ(write_feeds_config({}),
            "{\n  \"feeds\": [],\n  \"defaults\": {\n    \"refresh_interval_minutes\": 60,\n"
            "    \"retention\": 100\n  }\n}");
  EXPECT_EQ(write_feed_state({}), "{\n  \"entries\": {}\n}");
}

TEST(FeedStoreFiles, EveryMemberIsWrittenInOrderAndReadBack) {
  FeedsConfig config;
  config.feeds.push_back(tech_news());
  // Differs from the defaults of 60 and 100, so a parser that ignored the stored values would fail
  // the comparison.
  config.defaults = {15, 7};
  const std::string text = write_feeds_config(config);
  // Only the quotes are escaped; the Greek letters stay as raw UTF-8. An empty last_fetched is
  // written as null, not left out.
  EXPECT_EQ(text,
            "{\n  \"feeds\": [\n    {\n      \"id\": \"tech-news\",\n"
            "      \"url\": \"https://example.org/feed.xml\",\n"
            "      \"title\": \"Tech \\\"News\\\" Τεχνολογία\",\n"
            "      \"site_url\": \"https://example.org/\",\n"
            "      \"favicon_path\": \"tech-news/favicon.png\",\n"
            "      \"added_at\": \"2025-01-31T09:15:02.123456700+00:00\",\n"
            "      \"last_fetched\": null,\n      \"retention\": 100,\n      \"notify\": true\n"
            "    }\n  ],\n  \"defaults\": {\n    \"refresh_interval_minutes\": 15,\n"
            "    \"retention\": 7\n  }\n}");
  auto read = parse_feeds_config(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, config);

  FeedState state;
  // The two records have opposite flags, and one has a time while the other has none. The second
  // key has two slashes, as entries of saved sites do.
  state.entries["tech-news/2024-03-05-a"] = {true, false, "2024-03-05T10:00:00+00:00"};
  state.entries["saved/example-org/page"] = {false, true, std::nullopt};
  auto state_read = parse_feed_state(write_feed_state(state));
  ASSERT_TRUE(state_read.ok()) << state_read.error();
  EXPECT_EQ(*state_read, state);
}

// A subscription as stored, with one member replaced (or dropped when the value is empty).
std::string feeds_with(const std::string& member, const std::string& value) {
  // Values are raw JSON text, so strings carry their own quotes and a caller can supply a wrong
  // type or number form.
  const std::pair<const char*, const char*> members[] = {
      {"id", "\"a\""},          {"url", "\"https://a/\""},
      {"title", "\"A\""},       {"site_url", "\"\""},
      {"favicon_path", "null"}, {"added_at", "\"2025-01-01T00:00:00+00:00\""},
      {"last_fetched", "null"}, {"retention", "5"},
      {"notify", "true"}};
  std::string out = "{\"feeds\":[{";
  bool first = true, known = false;
  for (const auto& [key, stored] : members) {
    known = known || key == member;
    const std::string text = key == member ? value : stored;
    // A dropped member also skips its comma. For example, feeds_with("retention", "") goes from
    // "last_fetched":null straight to "notify":true.
    if (text.empty()) continue;
    if (!first) out += ",";
    first = false;
    out += "\"" + std::string(key) + "\":" + text;
  }
  // A name outside the table is appended last, so ("extra", "1") ends in ,"extra":1. The leading
  // comma is right because no listed member was dropped in this case. With ("", "") nothing is
  // added and the stored form comes out whole.
  if (!known && !value.empty()) out += ",\"" + member + "\":" + value;
  return out + "}]}";
}

TEST(FeedStoreFiles, ReadingIsStrict) {
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  };
  // The retention cases sit on the edges of an unsigned 32-bit number: 4294967295 fits and
  // 4294967296 does not. 1e2 equals 100 but is refused for its form. Only favicon_path and
  // last_fetched may be missing from a subscription. In the UTF-8 case, \xC3 opens a two-byte
  // sequence that the closing quote cuts short, inside an unknown member, so text that will be
  // dropped is still checked.
  const Case cases[] = {
      {"a whole subscription", feeds_with("", ""), true},
      {"no notify", feeds_with("notify", ""), false},
      {"no retention", feeds_with("retention", ""), false},
      {"site_url null", feeds_with("site_url", "null"), false},
      {"retention -1", feeds_with("retention", "-1"), false},
      {"retention 2^32", feeds_with("retention", "4294967296"), false},
      {"retention 1.5", feeds_with("retention", "1.5"), false},
      {"retention 1e2", feeds_with("retention", "1e2"), false},
      {"retention 2^32-1", feeds_with("retention", "4294967295"), true},
      {"no favicon_path", feeds_with("favicon_path", ""), true},
      {"no last_fetched", feeds_with("last_fetched", ""), true},
      {"notify as a string", feeds_with("notify", "\"true\""), false},
      {"an unknown member", feeds_with("extra", "1"), true},
      {"an empty object", "{}", true},
      {"feeds null", R"({"feeds":null})", false},
      {"defaults null", R"({"defaults":null})", false},
      {"defaults without the interval", R"({"defaults":{"retention":5}})", false},
      {"a member twice",
       R"({"defaults":{"retention":5,"retention":6,"refresh_interval_minutes":1}})", false},
      {"a byte-order mark", "\xEF\xBB\xBF{}", false},
      {"a line break after the brace", "{}\n", true},
      {"text after the brace", "{} x", false},
      {"two objects", "{}{}", false},
      {"not an object", "[]", false},
      {"invalid UTF-8", "{\"feeds\":[],\"x\":\"\xC3\"}", false},
      {"empty", "", false},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the message names
  // the one that failed.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_feeds_config(c.text).ok(), c.accepted) << c.what << ": " << c.text;
  }
}

TEST(FeedStoreFiles, MissingMembersTakeTheirDefaultsAndUnknownOnesAreDropped) {
  // The unknown member holds nested values, so the parser has to skip a whole object, not just a
  // single token.
  auto config = parse_feeds_config(feeds_with("extra", "{\"deep\":[1,2]}"));
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->defaults, (FeedDefaults{60, 100}));
  EXPECT_EQ(write_feeds_config(*config).find("extra"), std::string::npos);

  // Unlike a subscription, an entry record may omit any flag: read becomes false and read_at stays
  // empty.
  auto only_starred = parse_feed_state(R"({"entries":{"a/b":{"starred":true}}})");
  ASSERT_TRUE(only_starred.ok()) << only_starred.error();
  EXPECT_EQ(only_starred->entries.at("a/b"), (EntryState{false, true, std::nullopt}));
  // Leniency ends at absence: a repeated member, a null map or a time given as a number makes the
  // whole parse fail.
  EXPECT_FALSE(parse_feed_state(R"({"entries":{"a/b":{"read":true,"read":false}}})").ok());
  EXPECT_FALSE(parse_feed_state(R"({"entries":null})").ok());
  EXPECT_FALSE(parse_feed_state(R"({"entries":{"a/b":{"read_at":5}}})").ok());
  EXPECT_TRUE(parse_feed_state("{}").ok());
}

}  // namespace
}  // namespace doroze
