// Time is measured by progress: a request ends when too few bytes arrive over a window (no
// headers, a byte dripped now and then, slow redirects), never while a whole answer keeps
// arriving at a slow link's pace, however long that takes; each kind of request keeps a ceiling
// as a last guard, and an end set on the client (an operation's) cuts the request under way and
// refuses the next ones without a request. The limits are the defaults scaled down twentyfold
// (a window of 20 s and 20 KiB becomes 1 s and 1 KiB), so the cases take seconds.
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

constexpr std::chrono::milliseconds kWindow = 1000ms;
// The progress callback comes about once a second when nothing arrives.
constexpr std::chrono::milliseconds kCheckSlack = 1100ms;

HttpClientOptions options_of(const FixtureWeb& web) {
  HttpLimits limits;
  limits.stall_timeout = kWindow;
  limits.stall_bytes = 1024;
  limits.total_timeout = 30s;
  HttpClientOptions options = web.client_options(limits);
  options.reading.time.feed = 15s;
  options.reading.time.page = 15s;
  options.reading.time.picture = 15s;
  options.reading.time.icon = 1500ms;
  return options;
}

// A byte every 5 s or every 25 s, headers that never come, ten redirects of 6 s each (scaled):
// each ends within the window of its stall.
TEST(TimeBudgets, AStalledRequestEndsWithinTheWindow) {
  FixtureWeb web;
  const std::string drops(4096, 'x');
  web.serve_drip("/every-5s", "<html>" + drops, 250ms);
  web.serve_drip("/every-25s", "<html>" + drops, 1250ms);
  web.serve_hang("/no-headers");
  FixtureReply hop;
  hop.status = 302;
  hop.delay = 300ms;
  for (int n = 1; n <= 10; ++n) {
    hop.headers = {{"Location", "/hop/" + std::to_string(n + 1)}};
    web.serve("/hop/" + std::to_string(n), hop);
  }
  web.serve("/hop/11", "text/html", "<html>there at last</html>");
  HttpClient client(options_of(web));

  struct Case {
    const char* path;
    HttpError::Kind failure;
    const char* words;
  };
  const Case cases[] = {
      {"/every-5s", HttpError::Read, "fewer than 1024"},
      {"/every-25s", HttpError::Read, "the server sent nothing for 1000 ms"},
      {"/no-headers", HttpError::Fetch, "the server sent nothing for 1000 ms"},
      {"/hop/1", HttpError::Fetch, "fewer than 1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto start = Clock::now();
    const HttpResult result = client.get(std::string("https://news.example") + c.path);
    const auto took = since(start);
    ASSERT_TRUE(std::holds_alternative<HttpError>(result));
    const HttpError& error = std::get<HttpError>(result);
    EXPECT_EQ(error.kind, c.failure) << error.description;
    EXPECT_NE(error.description.find(c.words), std::string::npos) << error.description;
    EXPECT_GE(took, kWindow - 50ms);
    EXPECT_LT(took, kWindow + kCheckSlack);
  }
}

// 64 KiB at 20 KiB/s: three windows long and twice the page's old fixed total (1.5 s scaled),
// yet it arrives whole. A ceiling still ends an answer that never stalls.
TEST(TimeBudgets, ASteadySlowAnswerArrivesWholeAndOnlyTheCeilingEndsIt) {
  FixtureWeb web;
  std::string body = "<html>";
  while (body.size() < 64 * 1024) body += "a paragraph of a long page, sent at a slow link's pace ";
  web.serve_rate("/long-page", body, 2048, 100ms);
  web.serve_rate("/favicon.ico", std::string(64 * 1024, 'i'), 2048, 100ms, "image/x-icon");
  HttpClient client(options_of(web));

  auto start = Clock::now();
  HttpResult result = client.get("https://news.example/long-page", nullptr, 0, FetchKind::Page);
  EXPECT_GE(since(start), 3s);
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(result))
      << std::get<HttpError>(result).description;
  EXPECT_EQ(std::get<HttpResponse>(result).body, body);

  start = Clock::now();
  result = client.get("https://news.example/favicon.ico", nullptr, 0, FetchKind::Icon);
  const auto took = since(start);
  ASSERT_TRUE(std::holds_alternative<HttpError>(result));
  const HttpError& error = std::get<HttpError>(result);
  EXPECT_TRUE(error.out_of_time) << error.description;
  EXPECT_EQ(error.description,
            "no complete answer within 1500 ms (https://news.example/favicon.ico)");
  EXPECT_GE(took, 1450ms);
  EXPECT_LT(took, 2100ms);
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
