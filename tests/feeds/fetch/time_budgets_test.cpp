// A server that drips one byte now and then is never silent, so no stall watch ends its
// request: only a budget of time for the whole exchange does. Each request has the budget of
// what it fetches, whatever the server drips, delays or redirects; an end set on the client (an
// operation's) cuts the request under way and refuses the next ones without a request. The
// client-wide limit is longer than every budget here, as it is by default, so that only the
// budgets can end them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "feeds/fetch/http_client.hpp"
#include "feeds/fixtures/fixture_server.hpp"

namespace doroze {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FixtureReply;
using testing::FixtureWeb;

std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

HttpClientOptions options_of(const FixtureWeb& web) {
  HttpLimits limits;
  limits.total_timeout = 5s;
  HttpClientOptions options = web.client_options(limits);
  options.reading.time.feed = 1200ms;
  options.reading.time.page = 900ms;
  options.reading.time.picture = 700ms;
  options.reading.time.icon = 400ms;
  return options;
}

TEST(TimeBudgets, EachRequestEndsAtTheBudgetOfWhatItFetches) {
  FixtureWeb web;
  const std::string drops(4096, 'x');
  web.serve_drip("/feed.xml", "<rss>" + drops, 100ms, "application/rss+xml");
  web.serve_drip("/page", "<html>" + drops, 100ms);
  web.serve_drip("/picture.jpg", drops, 100ms, "image/jpeg");
  web.serve_drip("/favicon.ico", drops, 100ms, "image/x-icon");
  web.serve_hang("/no-headers");
  // Five hops of 300 ms: each is quick, the chain is not.
  FixtureReply hop;
  hop.status = 302;
  hop.delay = 300ms;
  for (int n = 1; n <= 5; ++n) {
    hop.headers = {{"Location", "/hop/" + std::to_string(n + 1)}};
    web.serve("/hop/" + std::to_string(n), hop);
  }
  HttpClient client(options_of(web));

  struct Case {
    const char* path;
    FetchKind kind;
    std::chrono::milliseconds budget;
    HttpError::Kind failure;
  };
  const Case cases[] = {
      {"/feed.xml", FetchKind::Feed, 1200ms, HttpError::Read},
      {"/page", FetchKind::Page, 900ms, HttpError::Read},
      {"/picture.jpg", FetchKind::Picture, 700ms, HttpError::Read},
      {"/favicon.ico", FetchKind::Icon, 400ms, HttpError::Read},
      {"/no-headers", FetchKind::Page, 900ms, HttpError::Fetch},
      {"/hop/1", FetchKind::Page, 900ms, HttpError::Fetch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto start = Clock::now();
    const HttpResult result =
        client.get(std::string("https://news.example") + c.path, nullptr, 0, c.kind);
    const auto took = since(start);
    ASSERT_TRUE(std::holds_alternative<HttpError>(result));
    const HttpError& error = std::get<HttpError>(result);
    EXPECT_EQ(error.kind, c.failure) << error.description;
    EXPECT_TRUE(error.out_of_time) << error.description;
    EXPECT_NE(
        error.description.find(fmt::format("no complete answer within {} ms", c.budget.count())),
        std::string::npos)
        << error.description;
    EXPECT_GE(took, c.budget - 50ms);
    EXPECT_LT(took, c.budget + 600ms);
  }
}

TEST(TimeBudgets, AClientsEndCutsTheRequestUnderWayAndRefusesTheNext) {
  FixtureWeb web;
  web.serve_drip("/page", "<html>" + std::string(4096, 'x'), 100ms);
  web.serve("/quick", "text/html", "<html>quick</html>");
  const HttpClient client(options_of(web));
  const HttpClient bounded = client.until(Clock::now() + 500ms, 500ms);

  const auto start = Clock::now();
  HttpResult result = bounded.get("https://news.example/page");
  const auto took = since(start);
  ASSERT_TRUE(std::holds_alternative<HttpError>(result));
  EXPECT_EQ(std::get<HttpError>(result).description,
            "the time budget of 500 ms ran out (https://news.example/page)");
  EXPECT_TRUE(std::get<HttpError>(result).out_of_time);
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 900ms);

  // Copies keep the end; an end set later than it does not lengthen it.
  const HttpClient copy = bounded.until(Clock::now() + 10s, 10s);
  web.forget_requests();
  result = copy.get("https://news.example/quick");
  ASSERT_TRUE(std::holds_alternative<HttpError>(result));
  EXPECT_EQ(std::get<HttpError>(result).description,
            "the time budget of 500 ms is spent (https://news.example/quick)");
  EXPECT_TRUE(web.paths().empty()) << "a request past the end";
  // The client it was made from has no end.
  EXPECT_TRUE(std::holds_alternative<HttpResponse>(client.get("https://news.example/quick")));
}

}  // namespace
}  // namespace doroze
