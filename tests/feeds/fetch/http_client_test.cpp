/*
 * Exercises the HTTP client against fixture servers, and beside it the helpers that judge private
 * addresses and decode body text. A request yields either an HttpResponse, whatever its status, or
 * an HttpError whose kind tells whether the answer had begun. The tests set up the server's
 * answers first, build a client from the server's options, and then look at both the result and
 * the requests the server recorded. The address and charset tests are plain tables that need no
 * server.
 */
#include "feeds/fetch/http_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "feeds/fetch/private_address.hpp"
#include "feeds/fixtures/fixture_server.hpp"
#include "feeds/html/charset.hpp"

namespace doroze {
namespace {

using namespace std::literals;

using testing::FixtureWeb;

// Unwraps a result that is expected to be an answer. An error is recorded as a test failure with
// its description, and an empty response is returned so that the caller's loop goes on; a fatal
// assertion could not be used in a function that returns a value.
HttpResponse answer(HttpResult result) {
  if (const auto* error = std::get_if<HttpError>(&result)) {
    ADD_FAILURE() << error->description;
    return {};
  }
  return std::get<HttpResponse>(std::move(result));
}

TEST(HttpClient, GetsOverHttpAndHttpsWithTheBrowserUserAgentOnly) {
  FixtureWeb web;
  web.serve("/feed.xml", "application/rss+xml; charset=utf-8", "<rss/>");
  web.redirect("/old", "https://feeds.example/feed.xml", 301);
  HttpClient client(web.client_options());

  for (const char* url : {"http://feeds.example/feed.xml", "https://feeds.example/feed.xml",
                          "http://feeds.example/old"}) {
    const HttpResponse got = answer(client.get(url));
    EXPECT_EQ(got.status, 200) << url;
    EXPECT_EQ(got.body, "<rss/>") << url;
    EXPECT_EQ(got.content_type, "application/rss+xml; charset=utf-8") << url;
  }
  // The response carries the address where the redirects ended, not the one asked for.
  EXPECT_EQ(answer(client.get("http://feeds.example/old")).url, "https://feeds.example/feed.xml");

  const auto seen = web.requests();
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(seen.empty());
  for (const auto& request : seen) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.count("User-Agent"), 1u);
    EXPECT_EQ(request.headers.find("User-Agent")->second, BROWSER_USER_AGENT);
    EXPECT_EQ(request.host, "feeds.example");
  }
  // Pins the length, so an accidental edit of the constant is noticed even though the comparison
  // above uses that same constant.
  EXPECT_EQ(BROWSER_USER_AGENT.size(), 117u);
}

TEST(HttpClient, PassesEveryStatusOnWithItsBody) {
  FixtureWeb web;
  web.serve("/broken", "text/html", "<p>server error</p>", 500);
  HttpClient client(web.client_options());
  const HttpResponse got = answer(client.get("http://site.example/broken"));
  EXPECT_EQ(got.status, 500);
  EXPECT_EQ(got.body, "<p>server error</p>");
  // Unknown paths answer 404 with a page, which is still an answer.
  EXPECT_EQ(answer(client.get("http://site.example/missing")).status, 404);
}

TEST(HttpClient, DecodesCompressedBodiesAndCapsTheDecodedSize) {
  FixtureWeb web;
  // 4 MiB of one letter compress to a few KiB, far below the 1 MiB cap, so the cap can be hit only
  // if the decoded bytes are what is counted.
  web.serve("/big.txt", "text/plain", std::string(4 << 20, 'a'));
  HttpLimits limits;
  limits.max_body_bytes = 1 << 20;
  HttpClient capped(web.client_options(limits));
  const HttpResult result = capped.get("http://site.example/big.txt");
  ASSERT_TRUE(std::holds_alternative<HttpError>(result));
  EXPECT_EQ(std::get<HttpError>(result).kind, HttpError::Read);
  EXPECT_NE(std::get<HttpError>(result).description.find("larger than 1048576 bytes"),
            std::string::npos);

  // The default cap leaves room for the same body, which must arrive at its full decoded size.
  HttpClient roomy(web.client_options());
  EXPECT_EQ(answer(roomy.get("http://site.example/big.txt")).body.size(), 4u << 20);
  // The server compressed it, since the client offered the codings it can decode.
  const auto seen = web.requests();
  EXPECT_NE(seen.back().headers.find("Accept-Encoding")->second.find("gzip"), std::string::npos);
}

// Every failure is bounded and described; `read` tells whether an answer had begun.
TEST(HttpClient, AnswersHostileAndBrokenServersWithinBounds) {
  FixtureWeb web;
  web.redirect("/to-file", "file:///etc/passwd");
  web.redirect("/loop", "/loop");
  web.serve_hang("/hang");
  web.serve_stall("/stall", "<rss><channel>");
  web.serve_endless("/endless", std::string(64 * 1024, 'x'));
  web.serve_huge("/gigabyte", std::uint64_t{1} << 30);

  HttpLimits limits;
  // The stall limit is shorter than the total one, so a silent server is reported as having sent
  // nothing for 1000 ms before the total time runs out.
  limits.total_timeout = std::chrono::milliseconds(3000);
  limits.stall_timeout = std::chrono::milliseconds(1000);
  limits.max_body_bytes = 1 << 20;
  HttpClient client(web.client_options(limits));

  struct Case {
    const char* url;
    HttpError::Kind kind;
    const char* description;  // a part of it
  };
  // The first four addresses fail before any server is asked. Of the rest, the kind changes from
  // Fetch to Read once part of an answer has arrived, as the hang and stall cases show.
  const Case cases[] = {
      {"feeds.example/feed", HttpError::Fetch, "invalid address: relative URL without a base"},
      {"http://exa mple.com/", HttpError::Fetch, "invalid address: invalid domain character"},
      {"ftp://feeds.example/feed", HttpError::Fetch, "unsupported address scheme \"ftp\""},
      {"file:///etc/passwd", HttpError::Fetch, "unsupported address scheme \"file\""},
      {"http://feeds.example/to-file", HttpError::Fetch,
       "refused redirect to \"file:///etc/passwd\""},
      {"http://feeds.example/loop", HttpError::Fetch, "too many redirects (more than 10)"},
      {"http://feeds.example/hang", HttpError::Fetch, "the server sent nothing for 1000 ms"},
      {"http://feeds.example/stall", HttpError::Read, "the server sent "},
      {"http://feeds.example/endless", HttpError::Read, "larger than 1048576 bytes"},
      {"http://feeds.example/gigabyte", HttpError::Read, "larger than 1048576 bytes"},
      {"http://feeds.example:8081/feed", HttpError::Fetch, "(http://feeds.example:8081/feed)"},
  };
  for (const Case& c : cases) {
    const HttpResult result = client.get(c.url);
    ASSERT_TRUE(std::holds_alternative<HttpError>(result)) << c.url;
    const HttpError& error = std::get<HttpError>(result);
    EXPECT_EQ(error.kind, c.kind) << c.url << ": " << error.description;
    EXPECT_NE(error.description.find(c.description), std::string::npos)
        << c.url << ": " << error.description;
  }
  // The redirect loop stopped after ten redirects.
  std::size_t loops = 0;
  // The first request and the ten redirects followed make eleven; the eleventh answer redirects
  // once more and is the one refused.
  for (const std::string& path : web.paths()) loops += path == "/loop";
  EXPECT_EQ(loops, 11u);
}

// A web of two networks for the redirect rule: `web` stands for the public web, `lan` for the
// user's own network (a loopback server the client does not count as public), reached as
// home.lan and as 10.1.2.3.
struct TwoNetworks {
  FixtureWeb web;
  FixtureWeb lan;
  // Extends the public web's options with two entries that lead port 80 of the private names to
  // the lan server. They go in front of the entries already there, so that a broader one does not
  // come first for these hosts.
  HttpClientOptions options() const {
    HttpClientOptions options = web.client_options();
    const std::string lan_port = std::to_string(lan.http_port());
    options.connect_to.insert(options.connect_to.begin(), {"home.lan:80:127.0.0.1:" + lan_port,
                                                           "10.1.2.3:80:127.0.0.1:" + lan_port});
    return options;
  }
};

// A request that began at a public address is never redirected into a private network; one the
// user sent to a private address itself is fetched, and so is a public address it leads to, but
// not another private host.
TEST(HttpClient, RefusesRedirectsFromPublicToPrivateAddresses) {
  TwoNetworks net;
  // Both servers give the same body, so the body cannot tell which one answered; the lan server's
  // own record does.
  for (FixtureWeb* web : {&net.web, &net.lan}) web->serve("/feed", "application/rss+xml", "<rss/>");
  net.web.redirect("/to-lan", "http://home.lan/feed");
  net.web.redirect("/to-ip", "http://10.1.2.3/feed");
  net.web.redirect("/to-public", "https://blog.example/feed");
  net.web.redirect("/hop", "/to-lan");
  net.lan.redirect("/to-public", "http://news.example/feed");
  net.lan.redirect("/to-lan", "http://10.1.2.3/feed");
  HttpClient client(net.options());

  struct Case {
    const char* url;
    const char* refused;  // the private address the chain was refused at; null when fetched
  };
  const Case cases[] = {
      {"http://news.example/feed", nullptr},
      {"http://news.example/to-public", nullptr},
      {"http://news.example/to-lan", "127.0.0.1"},
      {"http://news.example/to-ip", "127.0.0.1"},
      {"http://news.example/hop", "127.0.0.1"},
      {"http://home.lan/feed", nullptr},        // typed private: allowed
      {"http://home.lan/to-public", nullptr},   // and where it leads
      {"http://home.lan/to-lan", "127.0.0.1"},  // 10.1.2.3 is another private host
      {"http://10.1.2.3/feed", nullptr},
  };
  for (const Case& c : cases) {
    // Earlier cases fetch /feed from this server rightfully, so its record has to start empty for
    // each case.
    net.lan.forget_requests();
    const HttpResult result = client.get(c.url);
    if (c.refused == nullptr) {
      EXPECT_EQ(answer(result).body, "<rss/>") << c.url;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<HttpError>(result)) << c.url;
    const HttpError& error = std::get<HttpError>(result);
    EXPECT_EQ(error.kind, HttpError::Fetch) << c.url;
    EXPECT_TRUE(
        error.description.starts_with(std::string("refused the private address ") + c.refused))
        << c.url << ": " << error.description;
    // Only /feed is counted, because a chain that starts at home.lan does ask this server for
    // /to-lan before it is refused.
    const std::vector<std::string> reached = net.lan.paths();
    EXPECT_EQ(std::count(reached.begin(), reached.end(), "/feed"), 0)
        << c.url << ": the private server was reached";
  }
}

// IPv6 addresses that carry an IPv4 address (compatible, mapped, translated, NAT64) are judged
// by it; a local-use NAT64 address whose layout cannot be told counts as private.
TEST(PrivateAddress, KnowsLoopbackLinkLocalAndPrivateRanges) {
  for (const char* ip : {"127.0.0.1",
                         "127.255.0.9",
                         "10.0.0.1",
                         "172.16.0.1",
                         "172.31.255.255",
                         "192.168.1.1",
                         "169.254.169.254",
                         "100.64.0.1",
                         "0.0.0.0",
                         "::1",
                         "::",
                         "fe80::1",
                         "fd00::1",
                         "fc12::3",
                         "::ffff:192.168.0.1",
                         "::ffff:127.0.0.1",
                         "::127.0.0.1",
                         "::10.1.2.3",
                         "::ffff:0:127.0.0.1",
                         "::ffff:0:169.254.169.254",
                         "64:ff9b::7f00:1",
                         "64:ff9b::10.0.0.1",
                         "64:ff9b:1::7f00:1",
                         "64:ff9b:1::c0a8:101",
                         "64:ff9b:1:7f00:0:100::",
                         "not an address"}) {
    EXPECT_TRUE(is_private_address(ip)) << ip;
  }
  for (const char* ip : {"8.8.8.8", "172.32.0.1", "192.169.0.1", "100.128.0.1", "1.1.1.1",
                         "2001:4860:4860::8888", "::ffff:8.8.8.8", "::8.8.8.8", "::ffff:0:8.8.8.8",
                         "64:ff9b::808:808", "64:ff9b:1::808:808", "64:ff9b:2::7f00:1"}) {
    EXPECT_FALSE(is_private_address(ip)) << ip;
  }
}

// A host named private by its text alone, as judged after case folding and without the dots
// that end a fully qualified name.
TEST(PrivateAddress, KnowsPrivateHostsByTheirNames) {
  for (const char* host : {"localhost", "localhost.", "LocalHost.", "a.localhost.", "A.LOCALHOST",
                           "localhost..", "127.0.0.1.", "[::1]", "[::127.0.0.1]",
                           "[::ffff:0:127.0.0.1]", "[64:ff9b::7f00:1]", "10.1.2.3"}) {
    EXPECT_TRUE(names_private_host(host)) << host;
  }
  // The match needs localhost as the whole last label: neither a name that merely ends in those
  // letters nor one that has it as its first label is private.
  for (const char* host : {"localhost.example", "notlocalhost", "example.com.", "8.8.8.8",
                           "[64:ff9b::808:808]", "[2001:db8::1]"}) {
    EXPECT_FALSE(names_private_host(host)) << host;
  }
  EXPECT_EQ(comparable_host_name("News.Example."), "news.example");
  EXPECT_EQ(comparable_host_name("[::1]"), "[::1]");
}

TEST(HttpClient, ServesSeveralThreadsAtOnce) {
  FixtureWeb web;
  web.serve("/a", "text/plain", "a");
  web.serve("/b", "text/plain", "b");
  HttpClient client(web.client_options());
  std::vector<std::thread> threads;
  std::atomic<int> good = 0;
  // Eight threads of ten requests share one client, which gives the 80 expected below. With t + i
  // alternating between odd and even, HTTP and HTTPS requests overlap.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const char* path = (t + i) % 2 ? "https://site.example/a" : "http://site.example/b";
        const HttpResult r = client.get(path);
        // The last letter of the path is also the body served there, so an answer delivered to the
        // wrong thread is not counted as good.
        if (const auto* ok = std::get_if<HttpResponse>(&r);
            ok && ok->body.back() == std::string_view(path).back()) {
          ++good;
        }
      }
    });
  }
  // The threads use the client and the counter by reference, so they must end before the count is
  // read and the client goes away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 80);
}

TEST(BodyText, DecodesByTheMarkThenTheDeclaredCharsetThenUtf8) {
  struct Case {
    std::optional<std::string_view> content_type;
    std::string_view body;
    std::string_view text;
  };
  // The bodies with zero bytes need the sv suffix, since a plain literal would end at the first
  // zero. An unknown label does not fail the decoding, whereas iso-2022-kr turns the whole body
  // into a single replacement character. In x-user-defined the byte 80 becomes U+F780.
  const Case cases[] = {
      {std::nullopt, "caf\xC3\xA9", "caf\xC3\xA9"},
      {"text/html", "caf\xE9", "caf\xC3\xA9"},  // not UTF-8: Windows-1252
      {"text/html; charset=ISO-8859-1", "caf\xE9 \x80",
       "caf\xC3\xA9 \xE2\x82\xAC"},  // latin1 is 1252
      {"text/html;charset=\"windows-1252\"", "\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"text/html; Charset = koi8-r ", "\xC1", "\xD0\xB0"},
      {"text/html; charset=shift_jis", "\x82\xA0", "\xE3\x81\x82"},
      {"text/html; charset=utf-16le", "h\0i\0"sv, "hi"},
      {"text/html; charset=windows-1252", "\xEF\xBB\xBF\xC3\xA9", "\xC3\xA9"},  // the mark wins
      {"text/html; charset=utf-8", "\xFE\xFF\0h"sv, "h"},
      {"text/html; charset=no-such-thing", "ok", "ok"},
      {"text/html; charset=iso-2022-kr", "anything", "\xEF\xBF\xBD"},
      {"text/html; charset=x-user-defined", "a\x80", "a\xEF\x9E\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_body_text(c.body, c.content_type), c.text) << c.content_type.value_or("none");
  }
  // Labels are matched without regard to case or surrounding spaces and give the encoding's
  // standard name; an unknown one gives nullopt.
  EXPECT_EQ(encoding_for_label(" LATIN1 "), "windows-1252");
  EXPECT_EQ(encoding_for_label("utf8"), "utf-8");
  EXPECT_EQ(encoding_for_label("klingon"), std::nullopt);
}

}  // namespace
}  // namespace doroze
