// Through a proxy of the environment the proxy, not the program, resolves the names, so the
// rule on private addresses must judge each name before the request goes out: a request the
// rule refuses never reaches the proxy, whatever the proxy's own address. The proxy here logs
// every request line it gets and passes GETs on to a fixture web; names resolve through the
// client's test entries (a documentation address stands for the public web, loopback and
// private ranges for the user's network), so nothing is looked up and nothing leaves loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "feeds/fetch/http_client.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/fixture_server.hpp"
#include "feeds/fixtures/logging_proxy.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using doroze::testing::FixtureWeb;
using doroze::testing::LoggingProxy;
using doroze::testing::ProxyEnvironment;

// The services of the user's machine that the hostile addresses below name.
constexpr std::string_view kAdminPort = "7101";

struct ProxiedNetwork {
  FixtureWeb web;  // beyond the proxy: the user's feed, and the public web
  LoggingProxy proxy{web.http_port()};
  ProxyEnvironment environment{proxy.url()};

  std::string user(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(web.http_port()) + std::string(path);
  }
  HttpClientOptions options() const {
    HttpClientOptions options;
    options.limits.connect_timeout = std::chrono::milliseconds(3000);
    options.limits.total_timeout = std::chrono::milliseconds(5000);
    options.loopback_only = true;  // the proxy is the only connection
    options.resolve = {"news.example:80:203.0.113.7", "loop.example:80:127.0.0.2",
                       "lan.example:80:10.1.2.3", "split.example:80:203.0.113.8,192.168.0.5"};
    return options;
  }
  // The request lines that reached the proxy for an admin page, and the tunnels it was asked for.
  std::vector<std::string> admin_requests() const {
    std::vector<std::string> lines = proxy.request_lines();
    std::erase_if(lines, [](const std::string& line) {
      return line.find("/admin") == std::string::npos && !line.starts_with("CONNECT");
    });
    return lines;
  }
};

// Names of the user's machine and network, as an attacker writes them: with a trailing dot, in
// mixed case, under localhost, as IPv6 forms that carry a loopback IPv4 address, as names that
// resolve to private addresses (one of them beside a public address), by https (a tunnel), and
// behind a redirect from a public host.
std::vector<std::string> hostile_addresses() {
  const std::string port(kAdminPort);
  std::vector<std::string> addresses;
  for (const char* host :
       {"localhost.", "LocalHost.", "a.localhost.", "LOCALHOST", "127.0.0.1.", "[::127.0.0.1]",
        "[::ffff:0:127.0.0.1]", "[64:ff9b::7f00:1]", "[64:ff9b:1::a00:1]"}) {
    addresses.push_back("http://" + std::string(host) + ":" + port + "/admin");
  }
  for (const char* url :
       {"http://loop.example/admin", "http://lan.example/admin", "http://split.example/admin",
        "https://localhost.:7101/admin", "http://news.example/to-admin"}) {
    addresses.push_back(url);
  }
  return addresses;
}

TEST(ProxiedHosts, ANameOfTheUsersNetworkNeverReachesTheProxy) {
  ProxiedNetwork net;
  net.web.serve("/feed.xml", "application/rss+xml", "<rss version=\"2.0\"><channel/></rss>");
  net.web.redirect("/to-admin", "http://LocalHost.:" + std::string(kAdminPort) + "/admin");

  HttpClientOptions public_proxy = net.options();
  public_proxy.counted_as_public = {net.proxy.endpoint()};
  for (const HttpClientOptions& options : {net.options(), public_proxy}) {
    const std::string which = options.counted_as_public.empty() ? "loopback proxy" : "public proxy";
    const HttpClient client = HttpClient(options).for_operation(net.user("/feed.xml"));
    net.proxy.forget_requests();
    for (const std::string& url : hostile_addresses()) {
      const HttpResult result = client.get(url);
      if (!std::holds_alternative<HttpError>(result)) {
        ADD_FAILURE() << which << ": " << url << " was fetched";
        continue;
      }
      EXPECT_TRUE(std::get<HttpError>(result).description.starts_with("refused"))
          << which << ": " << url << ": " << std::get<HttpError>(result).description;
    }
    EXPECT_EQ(net.admin_requests(), std::vector<std::string>{}) << which;
    for (const auto& [url, words] :
         {std::pair<std::string, std::string>{"http://loop.example/admin",
                                              "refused the private address 127.0.0.2 of "
                                              "loop.example (only the host"},
          {"http://[::127.0.0.1]:7101/admin", "refused the private address ::7f00:1 (only"},
          {"http://a.localhost.:7101/admin", "refused the private address of a.localhost (only"}}) {
      const HttpResult result = client.get(url);
      const auto* error = std::get_if<HttpError>(&result);
      EXPECT_TRUE(error != nullptr && error->description.starts_with(words))
          << which << ": " << url << ": " << (error ? error->description : "fetched");
    }

    // The user's own feed and the public web still go through the proxy.
    for (const std::string& url :
         {net.user("/feed.xml"), std::string("http://news.example/feed.xml"),
          std::string("http://[64:ff9b::cb00:7107]/feed.xml")}) {
      const HttpResult result = client.get(url);
      EXPECT_TRUE(std::holds_alternative<HttpResponse>(result))
          << which << ": " << url << ": " << std::get<HttpError>(result).description;
    }
    const std::vector<std::string> lines = net.proxy.request_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET http://news.example/to-admin"),
              lines.end())
        << which;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET http://news.example/feed.xml"),
              lines.end())
        << which;
  }

  // The host the user gave may be private, written with a trailing dot or in capitals too.
  const std::string own = "localhost:" + std::to_string(net.web.http_port());
  const HttpClient client = HttpClient(net.options()).for_operation("http://" + own + "/feed.xml");
  for (const std::string& host : {own, "LocalHost.:" + std::to_string(net.web.http_port())}) {
    const HttpResult result = client.get("http://" + host + "/feed.xml");
    EXPECT_TRUE(std::holds_alternative<HttpResponse>(result))
        << host << ": " << std::get<HttpError>(result).description;
  }
}

// A subscription through the proxy to the user's feed on 127.0.0.1, whose entries link to the
// user's machine and network: none of them reaches the proxy, while the entry on the public web
// is fetched through it.
TEST(ProxiedHosts, AFeedsEntryLinksCannotSendTheProxyIntoTheUsersNetwork) {
  ProxiedNetwork net;
  std::vector<doroze::testing::TestEntry> entries;
  int day = 1;
  for (const std::string& url : hostile_addresses()) {
    entries.push_back({"Hostile " + std::to_string(day), url, day});
    ++day;
  }
  entries.push_back({"Public", std::string("http://news.example/story"), day});
  net.web.serve("/feed.xml", "application/rss+xml",
                doroze::testing::rss_feed("Local", entries, net.user("/")));
  net.web.redirect("/to-admin", "http://LocalHost.:" + std::string(kAdminPort) + "/admin");
  net.web.serve("/story", "text/html",
                "<html><head><title>Story</title></head><body><article><h1>Story</h1><p>A "
                "paragraph long enough to be the article, with several words in it, so that it "
                "is kept.</p></article></body></html>");

  doroze::testing::TempDir dir;
  doroze::testing::RecordedFeedEvents events;
  auto manager = feed_manager_new(dir.path() / "feeds", std::make_unique<HttpClient>(net.options()),
                                  events.sink());
  auto subscribed = subscribe(*manager, net.user("/feed.xml"), 0);
  ASSERT_TRUE(subscribed.ok()) << subscribed.error();

  EXPECT_EQ(net.admin_requests(), std::vector<std::string>{});
  const std::vector<std::string> lines = net.proxy.request_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GET " + net.user("/feed.xml")), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GET http://news.example/story"), lines.end());
}

}  // namespace
}  // namespace doroze::feeds
