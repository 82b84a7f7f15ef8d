// The pages of a run of entries fetched ahead of their storing, against the loopback web: in
// their order, one request at a time, no more than the few asked for waiting, each answer as
// `fetch_article` gives it, and nothing asked for once the pages are no longer wanted.
#include "feeds/subscribe/page_prefetch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "feeds/fixtures/feed_fixtures.hpp"

namespace doroze::feeds {
namespace {

using namespace std::chrono_literals;
using doroze::testing::FixtureReply;
using doroze::testing::FixtureWeb;
using doroze::testing::requests_under;

std::string page_url(int n) { return "https://news.example/p/" + std::to_string(n); }

std::vector<PagePrefetch::Page> pages(int count) {
  std::vector<PagePrefetch::Page> listed;
  for (int n = 1; n <= count; ++n) listed.push_back({page_url(n), "Entry " + std::to_string(n)});
  return listed;
}

bool wait_for_requests(const FixtureWeb& web, std::size_t count) {
  for (int i = 0; i < 2000 && requests_under(web, "/p/") < count; ++i)
    std::this_thread::sleep_for(1ms);
  return requests_under(web, "/p/") == count;
}

TEST(PagePrefetch, FetchesInOrderOneAtATimeAFewAhead) {
  FixtureWeb web;
  FixtureReply slow;
  slow.content_type = "text/html";
  slow.body = doroze::testing::article_page("Page 1", "", "");
  slow.delay = 400ms;
  web.serve("/p/1", slow);
  for (int n = 2; n <= 3; ++n) {
    web.serve("/p/" + std::to_string(n), "text/html",
              doroze::testing::article_page("Page " + std::to_string(n), "", ""));
  }
  web.serve("/p/4", "application/pdf", "%PDF-1.4");
  web.serve("/p/5", "text/html", "gone", 404);
  const HttpClient client(web.client_options());

  PagePrefetch prefetch(
      client, pages(5), [] { return true; }, /*ahead=*/2);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(web.paths(), std::vector<std::string>{"/p/1"}) << "a second request while one waits";
  ASSERT_TRUE(wait_for_requests(web, 2));
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(requests_under(web, "/p/"), 2u) << "more pages waiting than asked for";

  // What each page gives, in order: three articles, a link card, an error.
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    auto fetched = prefetch.next();
    ASSERT_TRUE(fetched);
    if (n == 5) {
      ASSERT_FALSE(fetched->ok());
      EXPECT_EQ(fetched->error(), "Failed to fetch article: HTTP status 404");
      continue;
    }
    ASSERT_TRUE(fetched->ok()) << fetched->error();
    EXPECT_EQ(std::holds_alternative<FetchedArticle::Page>((*fetched)->content), n <= 3);
    auto article = extract_fetched(std::move(**fetched));
    ASSERT_TRUE(article.ok()) << article.error();
    EXPECT_EQ(article->title, n <= 3 ? "Page " + std::to_string(n) : "Entry 4");
  }
  EXPECT_FALSE(prefetch.next()) << "every page was taken";
  EXPECT_EQ(web.paths(), (std::vector<std::string>{"/p/1", "/p/2", "/p/3", "/p/4", "/p/5"}));
}

// Pages no longer wanted (the feed went) are not asked for; what was fetched is still answered.
TEST(PagePrefetch, AsksForNothingOnceThePagesAreNoLongerWanted) {
  FixtureWeb web;
  for (int n = 1; n <= 6; ++n) {
    web.serve("/p/" + std::to_string(n), "text/html",
              doroze::testing::article_page("Page " + std::to_string(n), "", ""));
  }
  const HttpClient client(web.client_options());
  std::atomic<int> asked{0};
  PagePrefetch prefetch(client, pages(6), [&] { return ++asked <= 2; });
  for (int n = 1; n <= 2; ++n) {
    auto fetched = prefetch.next();
    ASSERT_TRUE(fetched && fetched->ok()) << n;
  }
  EXPECT_FALSE(prefetch.next());
  EXPECT_EQ(web.paths(), (std::vector<std::string>{"/p/1", "/p/2"}));

  // Dropped with pages still waiting and others to come: it ends without asking for more.
  web.forget_requests();
  {
    PagePrefetch dropped(
        client, pages(6), [] { return true; }, /*ahead=*/1);
  }
  EXPECT_LE(requests_under(web, "/p/"), 1u);
}

}  // namespace
}  // namespace doroze::feeds
