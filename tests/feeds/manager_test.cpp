// The feed manager as start-up builds it: the store loaded from the feeds folder of the per-user
// data folder, and the one HTTP client that fetches feeds (here from the loopback fixture web).
#include "feeds/manager.hpp"

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/fixtures/fixture_server.hpp"
#include "helpers/temp_dir.hpp"
#include "support/slug.hpp"

namespace doroze {
namespace {

TEST(FeedManagerStartup, TheSetupStepsRegisterTheManagerOverTheFeedsFolder) {
  testing::ScopedHome home;
  testing::FixtureWeb web;
  web.serve(
      "/feed.xml", "application/rss+xml",
      R"(<rss version="2.0"><channel><title>Loopback</title><link>https://feeds.example/</link>)"
      R"(<item><title>One</title><link>https://feeds.example/1</link>)"
      R"(<pubDate>Tue, 05 Mar 2024 10:00:00 GMT</pubDate></item></channel></rss>)");
  std::unique_ptr<Application> app = build_application({.feed_http = web.client_options()});
  EXPECT_FALSE(app->state->managed.manager);
  register_feeds_state(*app);
  const auto manager = app->state->managed.manager;
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->dir(), feeds_dir());
  EXPECT_EQ(manager->store().read()->dir, feeds_dir());
  EXPECT_TRUE(std::filesystem::is_directory(feeds_dir()));

  auto feed = fetch_feed(manager->client(), "https://feeds.example/feed.xml");
  ASSERT_TRUE(feed.ok()) << feed.error();
  EXPECT_EQ(feed->title, "Loopback");
  ASSERT_EQ(feed->entries.size(), 1u);
  EXPECT_EQ(entry_stem(feed->entries[0].title, feed->entries[0].date), "2024-03-05-one");

  register_feeds_state(*app);  // a second call keeps the manager there is
  EXPECT_EQ(app->state->managed.manager, manager);
}

}  // namespace
}  // namespace doroze
