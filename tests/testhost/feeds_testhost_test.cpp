// The feed commands and events through the real test host: the manager is there from the first
// call, its events reach the page's stream in the order they were emitted, and inspecting an
// address goes through the host's HTTP client to the loopback fixture web.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "feeds/fixtures/fixture_server.hpp"
#include "helpers/temp_dir.hpp"
#include "support/json.hpp"
#include "testhost/fixture_args.hpp"
#include "testhost/running_host.hpp"

namespace doroze {
namespace {

using namespace std::chrono_literals;

using testing::fixture_args;

class FeedsThroughTheTestHost : public ::testing::Test {
 protected:
  // Returns the reply's body as raw text, so the tests compare exact bytes, key order included.
  // kind receives the reply header that tells "ok" from "error", and is left alone when no answer
  // came.
  std::string call(const std::string& name, const Json& args, std::string* kind = nullptr) {
    auto reply = host_.client().Post(("/__ipc/" + name).c_str(), host_.with_token(), args.dump(),
                                     "application/json");
    if (!reply) return "(no answer)";
    if (kind != nullptr) *kind = reply->get_header_value("X-Doroze-Reply");
    return reply->body;
  }

  // The home folder and the web must be declared before host_, whose initializer uses both;
  // destruction runs the other way, so the host goes first.
  testing::TempDir home_;
  testing::FixtureWeb web_;
  testing::RunningHost host_{home_.path(), fixture_args(web_, home_)};
};

TEST_F(FeedsThroughTheTestHost, TheFeedCommandsFindTheirManagerFromTheFirstCall) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  std::string kind;
  // The first command of a fresh host already gets an answer, an empty list, so nothing has to be
  // called before it.
  EXPECT_EQ(call("list_feeds", Json::object(), &kind), "[]");
  EXPECT_EQ(kind, "ok");
  // Arguments use camel case, while the reply and the file below use snake case:
  // refreshIntervalMinutes comes back as refresh_interval_minutes. A command without a result
  // answers null.
  EXPECT_EQ(call("update_feed_defaults", {{"refreshIntervalMinutes", 30}, {"retention", 5}}),
            "null");
  EXPECT_EQ(call("get_feed_defaults", Json::object()),
            R"({"refresh_interval_minutes":30,"retention":5})");
  // Changing the defaults writes feeds.json at once, with the empty feed list beside them.
  EXPECT_EQ(testing::read_file(home_.path() / ".config/doroze/feeds/feeds.json"),
            "{\n  \"feeds\": [],\n  \"defaults\": {\n    \"refresh_interval_minutes\": 30,\n"
            "    \"retention\": 5\n  }\n}");
  EXPECT_EQ(call("unsubscribe_feed", {{"feedId", ".."}}, &kind), R"("Invalid feed id '..'")");
  EXPECT_EQ(kind, "error");
}

TEST_F(FeedsThroughTheTestHost, FeedEventsReachTheStreamInEmitOrder) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  std::mutex mutex;
  std::string received;
  std::atomic<bool> done{false};
  // Set by the reader once the first bytes arrive, and read by the test's thread without the
  // mutex, hence atomic.
  std::atomic<bool> connected{false};
  std::thread reader([&] {
    auto client = host_.client();
    // Get blocks for as long as the stream is open and calls this for each piece of data.
    // Returning false ends the request, which is how the thread comes to its end.
    client.Get("/__events", host_.with_token(), [&](const char* data, size_t length) {
      // received is shared with the polling loop below, and a piece may end in the middle of a
      // line, so the pieces are only appended here and searched later.
      std::lock_guard lock(mutex);
      received.append(data, length);
      connected = true;
      return !done.load();
    });
  });
  // Waits up to 400 times 10 ms, about 4 seconds, for the stream to deliver something. The events
  // are posted only after that, so that the reader is there to get them.
  for (int i = 0; i < 400 && !connected; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(connected);

  // One request carries all four operations, so their order in this array is the order to be found
  // in the stream. The quotes in one title check that the payload is escaped.
  const Json calls = Json::array({
      {{"op", "subscribe_progress"},
       {"feed_id", "tech"},
       {"feed_title", "Tech"},
       {"current", 1},
       {"total", 2}},
      {{"op", "subscribe_progress"},
       {"feed_id", "tech"},
       {"feed_title", "Tech"},
       {"current", 2},
       {"total", 2}},
      {{"op", "new_entries"}, {"feed_id", "tech"}, {"feed_title", "Tech \"Daily\""}, {"count", 3}},
      {{"op", "error"}, {"feed_id", "gone"}, {"error", "Feed 'gone' not found"}},
  });
  auto posted = host_.client().Post("/__test/feed-events", host_.with_token(), calls.dump(),
                                    "application/json");
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 200) << posted->body;

  const std::vector<std::string> expected = {
      R"(data: {"event":"feed:subscribe-progress","payload":{"feed_id":"tech","feed_title":"Tech","current":1,"total":2}})",
      R"(data: {"event":"feed:subscribe-progress","payload":{"feed_id":"tech","feed_title":"Tech","current":2,"total":2}})",
      R"(data: {"event":"feed:new-entries","payload":{"feed_id":"tech","feed_title":"Tech \"Daily\"","count":3}})",
      R"(data: {"event":"feed:error","payload":{"feed_id":"gone","error":"Feed 'gone' not found"}})",
  };
  bool all = false;
  // Polls for about 5 seconds for the last expected line; if the order holds, the others are there
  // by then. The sleep comes before the lock, so the reader can append in the meantime.
  for (int i = 0; i < 500 && !all; ++i) {
    std::this_thread::sleep_for(10ms);
    std::lock_guard lock(mutex);
    all = received.find(expected.back()) != std::string::npos;
  }
  // This has to be set before the extra event is posted: the reader looks at it only when data
  // arrives, and would otherwise wait on a quiet stream and never be joined.
  done = true;
  // Wakes the reader so that it can stop.
  host_.client().Post("/__test/emit", host_.with_token(), R"({"event":"x","payload":null})",
                      "application/json");
  reader.join();
  // Each search starts where the previous match ended, so a line that came too early is not found
  // and the test fails. This also lets the two progress events be told apart by place as well as
  // by content.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t found = received.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\nin\n" << received;
    at = found + line.size();
  }
}

TEST_F(FeedsThroughTheTestHost, InspectsAddressesThroughTheFixtureWeb) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  web_.serve("/feed.xml", "text/xml",
             R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Tech &amp; News</title>)"
             R"(<description>Daily</description><item><title>A</title></item></channel></rss>)");
  web_.serve("/", "text/html",
             R"(<html><head><title>Home</title><link rel="icon" href="/i.png">)"
             R"(<link rel="alternate" type="application/rss+xml" href="/feed.xml" title="RSS">)"
             R"(</head></html>)");
  web_.serve("/plain", "text/html", "<html><head><title>Just a page</title></head></html>");

  // The feed's address comes back as it was typed, but the icon's address has the host in lower
  // case. The feed names no icon, so /favicon.ico is given, and "&amp;" in the title is decoded.
  EXPECT_EQ(call("inspect_url", {{"url", "https://News.Example/feed.xml"}}),
            R"({"kind":"Feed","url":"https://News.Example/feed.xml","title":"Tech & News",)"
            R"("description":"Daily","favicon_url":"https://news.example/favicon.ico"})");
  // The relative links are resolved against the page. Here the feed's title is the link's own
  // "RSS", whereas a probed feed, as below, gives the title from its channel.
  EXPECT_EQ(call("inspect_url", {{"url", "http://example.org/"}}),
            R"({"kind":"PageWithFeed","page_url":"http://example.org/",)"
            R"("feed_url":"http://example.org/feed.xml","feed_title":"RSS",)"
            R"("favicon_url":"http://example.org/i.png"})");
  // A page that links no feed: the site's usual feed paths are probed in turn, and the last
  // one, /feed.xml, answers a feed. Without it the page is a page only.
  web_.forget_requests();
  EXPECT_EQ(call("inspect_url", {{"url", "http://example.org/plain"}}),
            R"({"kind":"PageWithFeed","page_url":"http://example.org/plain",)"
            R"("feed_url":"http://example.org/feed.xml","feed_title":"Tech & News",)"
            R"("favicon_url":"http://example.org/favicon.ico"})");
  // The full list fixes the order of the probes: the page itself first, then six usual paths, with
  // /feed.xml the last.
  EXPECT_EQ(web_.paths(), (std::vector<std::string>{"/plain", "/rss.xml", "/feed", "/feed/rss",
                                                    "/atom.xml", "/rss", "/feed.xml"}));
  // Replaces the feed's answer with a 404, so that no probe finds a feed any more.
  web_.serve("/feed.xml", "text/html", "<html></html>", 404);
  EXPECT_EQ(call("inspect_url", {{"url", "http://example.org/plain"}}),
            R"({"kind":"PageOnly","url":"http://example.org/plain","title":"Just a page",)"
            R"("favicon_url":"http://example.org/favicon.ico"})");
  std::string kind;
  // An address that can't be parsed is a normal result of kind "Invalid", with "ok" in the header;
  // an argument of the wrong type, such as the number 5, makes the command itself fail.
  EXPECT_EQ(call("inspect_url", {{"url", "example.org"}}, &kind),
            R"({"kind":"Invalid","reason":"Invalid URL: relative URL without a base"})");
  EXPECT_EQ(kind, "ok");
  EXPECT_NE(call("inspect_url", {{"url", 5}}, &kind).find("invalid type"), std::string::npos);
  EXPECT_EQ(kind, "error");
}

}  // namespace
}  // namespace doroze
