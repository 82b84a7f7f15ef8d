// A feed, a page or a redirect cannot send the program into the user's own network: addresses
// they supply that resolve to loopback or private ranges are refused at connection time, unless
// they are on the host (name and port) of the address the user gave. The user's feed is served
// from 127.0.0.1 itself (a private address), so what it may reach is its own host only; a second
// loopback server on 127.0.0.2, and one on another port of 127.0.0.1, stand for the services of
// the user's machine that must never see a request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "feeds/articles/save_article.hpp"
#include "feeds/fetch/http_client.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/images/localize.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"
#include "support/unique_fd.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using doroze::testing::FixtureWeb;
using doroze::testing::RecordedFeedEvents;
using doroze::testing::TempDir;

// A service of the user's machine: answers everything with a small page and counts requests.
class LocalService {
 public:
  // On `port` when it is given, else on any free one.
  explicit LocalService(const char* address, int port = 0) {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
      ++requests_;
      response.set_content("<rss version=\"2.0\"><channel><title>Admin</title></channel></rss>",
                           "application/rss+xml");
    });
    port_ = port == 0 ? server_.bind_to_any_port(address)
                      : (server_.bind_to_port(address, port) ? port : -1);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
    address_ = address;
  }
  ~LocalService() {
    server_.stop();
    thread_.join();
  }
  std::string url(std::string_view path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
  }
  std::string endpoint() const { return address_ + ":" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::string address_;
  int port_ = 0;
  std::atomic<int> requests_{0};
};

struct UserNetwork {
  FixtureWeb web;
  LocalService other_ip{"127.0.0.2"};
  LocalService other_port{"127.0.0.1"};

  std::string user(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(web.http_port()) + std::string(path);
  }
  // The fixture web as the private address it is (none of its endpoints counted as public),
  // the two services reachable at their own addresses, and a public-looking name that resolves
  // to one of them.
  HttpClientOptions options() const {
    HttpClientOptions options = web.client_options();
    options.counted_as_public.clear();
    const std::string own = "127.0.0.1:" + std::to_string(web.http_port());
    const std::vector<std::string> direct = {own + ":" + own,
                                             other_ip.endpoint() + ":" + other_ip.endpoint(),
                                             other_port.endpoint() + ":" + other_port.endpoint(),
                                             "rebound.example:80:" + other_ip.endpoint()};
    options.connect_to.insert(options.connect_to.begin(), direct.begin(), direct.end());
    return options;
  }
  int local_requests() const { return other_ip.requests() + other_port.requests(); }
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The reader, subscribed to the feed the user's network serves at /feed.xml.
struct LocalReader {
  TempDir dir;
  RecordedFeedEvents events;
  std::shared_ptr<FeedManager> manager;
  Result<FeedInfo> subscribed;
  explicit LocalReader(const UserNetwork& net)
      : manager(feed_manager_new(dir.path() / "feeds", std::make_unique<HttpClient>(net.options()),
                                 events.sink())),
        subscribed(subscribe(*manager, net.user("/feed.xml"), 0)) {}
};

TEST(PrivateHosts, OnlyTheHostTheUserGaveMayBePrivate) {
  UserNetwork net;
  net.web.serve("/feed.xml", "application/rss+xml", "<rss version=\"2.0\"><channel/></rss>");
  net.web.redirect("/to-other-ip", net.other_ip.url("/admin/delete-everything?confirm=yes"));
  net.web.redirect("/to-other-port", net.other_port.url("/admin"));
  net.web.redirect("/to-self", "/feed.xml");
  const HttpClient base(net.options());
  const HttpClient client = base.for_operation(net.user("/feed.xml"));

  struct Case {
    std::string url;
    bool fetched;
  };
  const Case cases[] = {
      {net.user("/feed.xml"), true},
      {net.user("/to-self"), true},  // a redirect on the user's host
      {net.other_ip.url("/admin/delete-everything?confirm=yes"), false},
      {net.other_port.url("/admin"), false},  // same address, another port: another host
      {net.user("/to-other-ip"), false},
      {net.user("/to-other-port"), false},
      {"http://rebound.example/admin", false},  // a name that resolves to a private address
      {"http://localhost:" + std::to_string(net.web.http_port()) + "/feed.xml", false},
      {"http://LocalHost.:" + std::to_string(net.web.http_port()) + "/feed.xml", false},
      {"http://a.localhost.:" + std::to_string(net.web.http_port()) + "/feed.xml", false},
  };
  for (const Case& c : cases) {
    const HttpResult result = client.get(c.url);
    if (c.fetched) {
      EXPECT_TRUE(std::holds_alternative<HttpResponse>(result))
          << c.url << ": " << std::get<HttpError>(result).description;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<HttpError>(result)) << c.url;
    EXPECT_TRUE(std::get<HttpError>(result).description.starts_with("refused the private address"))
        << c.url << ": " << std::get<HttpError>(result).description;
  }
  EXPECT_EQ(net.local_requests(), 0);

  // The services are reachable: given by the user, their own addresses are fetched.
  for (const LocalService* service : {&net.other_ip, &net.other_port}) {
    const std::string url = service->url("/feed.xml");
    EXPECT_TRUE(std::holds_alternative<HttpResponse>(base.for_operation(url).get(url))) << url;
    EXPECT_TRUE(std::holds_alternative<HttpResponse>(base.get(url))) << url;
  }
  EXPECT_EQ(net.local_requests(), 4);
}

// A subscription to the user's feed on 127.0.0.1: its entries link to the local services, an
// article shows their images (directly and through <base href>), and an entry redirects there.
// Nothing reaches them; the entry and image on the feed's own host are stored.
TEST(PrivateHosts, AFeedCannotMakeTheProgramFetchTheUsersNetwork) {
  UserNetwork net;
  const std::string picture = doroze::testing::make_picture(40, 30, 3, ".jpg");
  net.web.serve("/own.jpg", "image/jpeg", picture);
  const std::string article =
      "<html><head><title>Own</title></head><body><article><h1>Own</h1><p>A paragraph long "
      "enough to be the article, with several words in it, so that it is kept.</p><p>Another "
      "paragraph of the same article, also with words enough to count here.</p>"
      "<img src=\"" +
      net.user("/own.jpg") + "\"><img src=\"" + net.other_ip.url("/admin/a.jpg") +
      "\"></article></body></html>";
  net.web.serve("/own", "text/html", article);
  net.web.serve("/based", "text/html",
                "<html><head><title>Based</title><base href=\"" + net.other_port.url("/admin/") +
                    "\"></head><body><article><h1>Based</h1><p>A paragraph long enough to be "
                    "the article, with several words in it, so that it is kept.</p><p>Another "
                    "paragraph of the same article, with words enough to count here.</p>"
                    "<img src=\"b.jpg\"></article></body></html>");
  net.web.redirect("/moved", net.other_ip.url("/admin/moved"));
  const std::vector<doroze::testing::TestEntry> entries = {
      {"Delete everything", net.other_ip.url("/admin/delete-everything?confirm=yes"), 5},
      {"Other port", net.other_port.url("/admin/x"), 4},
      {"Moved", net.user("/moved"), 3},
      {"Based", net.user("/based"), 2},
      {"Own", net.user("/own"), 1},
  };
  net.web.serve("/feed.xml", "application/rss+xml",
                doroze::testing::rss_feed("Local", entries, net.user("/")));

  LocalReader reader(net);
  ASSERT_TRUE(reader.subscribed.ok()) << reader.subscribed.error();
  EXPECT_EQ(net.local_requests(), 0);
  const fs::path& dir = reader.dir.path();
  FeedManager* manager = reader.manager.get();
  const auto read = read_text;
  const fs::path own = dir / "feeds" / "local" / "2024-03-01-own" / "article.md";
  ASSERT_TRUE(fs::exists(own));
  const std::string own_text = read(own);
  EXPECT_NE(own_text.find("](images/own.thumb.jpg)"), std::string::npos) << own_text;
  EXPECT_EQ(own_text.find(net.other_ip.url("/admin/a.jpg")), std::string::npos) << own_text;
  const fs::path based = dir / "feeds" / "local" / "2024-03-02-based" / "article.md";
  if (fs::exists(based)) {
    EXPECT_EQ(read(based).find("images/"), std::string::npos) << read(based);
  }

  // A refresh of the feed, and the same entries saved one at a time, reach nothing either.
  EXPECT_TRUE(refresh_one(*manager, "local").ok());
  for (const auto& entry : entries) {
    FeedEntry parsed;
    parsed.title = entry.title;
    parsed.link = entry.link;
    (void)save_feed_entry(*manager, "local", parsed, *entry.link);
  }
  EXPECT_EQ(net.local_requests(), 0);
}

// A picture the program refused to fetch leaves no address behind in article.md, for the window
// to load: neither in a fetched page nor in the feed's own text stored when the page cannot be
// had, and a refused preview none in meta.json. Each keeps its description. The feed's text is read
// against the entry's address, so a path in it names a picture of the site, never a file of the
// reader's disk.
TEST(PrivateHosts, ARefusedPictureKeepsOnlyItsDescription) {
  UserNetwork net;
  const std::string picture = doroze::testing::make_picture(40, 30, 3, ".jpg");
  net.web.serve("/own.jpg", "image/jpeg", picture);
  net.web.serve("/home/reader/photo.png", "image/jpeg", picture);
  net.web.serve("/posts/near.jpg", "image/jpeg", picture);
  net.web.serve("/posts/gone", "text/html", "<html>gone</html>", 404);
  const std::string router = net.other_ip.url("/router.png");
  net.web.serve(
      "/posts/page", "text/html",
      "<html><head><title>Page</title><meta property=\"og:image\" "
      "content=\"http://rebound.example/preview.png\"></head><body><article><h1>Page</h1><p>A "
      "paragraph long enough to be the article, with several words in it, so that it is "
      "kept.</p><p>Another paragraph of the same article, also with words enough to count "
      "here.</p><img src=\"/own.jpg\" alt=\"Own picture\"><img src=\"" +
          router +
          "\" alt=\"Router picture\"><img src=\"http://rebound.example/r.png\" "
          "alt=\"Rebound picture\"><img src=\"file:///etc/hostname\" alt=\"File "
          "picture\"></article></body></html>");
  const std::string feed =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Local</title>"
      "<item><title>Page</title><link>" +
      net.user("/posts/page") +
      "</link><pubDate>02 Mar 2024 10:00:00 GMT</pubDate></item>"
      "<item><title>Gone</title><link>" +
      net.user("/posts/gone") +
      "</link><pubDate>01 Mar 2024 10:00:00 GMT</pubDate><description><![CDATA["
      "<p>Text of the feed.</p><img src=\"" +
      net.other_ip.url("/in-feed.png") +
      "\" alt=\"Feed router\"><img src=\"/home/reader/photo.png\" alt=\"Home photo\">"
      "<img src=\"near.jpg\" alt=\"Near photo\"><img src=\"file:///home/reader/photo.png\" "
      "alt=\"File photo\"><img src=\"http://localhost:" +
      std::to_string(net.web.http_port()) +
      "/own.jpg\" alt=\"Localhost photo\">]]></description></item></channel></rss>";
  net.web.serve("/feed.xml", "application/rss+xml", feed);

  LocalReader reader(net);
  ASSERT_TRUE(reader.subscribed.ok()) << reader.subscribed.error();
  EXPECT_EQ(net.local_requests(), 0);

  const fs::path dir = reader.dir.path();
  const std::string page = read_text(dir / "feeds/local/2024-03-02-page/article.md");
  EXPECT_NE(page.find("![Own picture](images/own.thumb.jpg)"), std::string::npos) << page;
  for (const char* text : {"Router picture", "Rebound picture", "File picture"})
    EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
  for (const std::string& address : {router, std::string("rebound.example"), std::string("file:")})
    EXPECT_EQ(page.find(address), std::string::npos) << address << "\n" << page;
  // Nor is the preview it refused kept as an address.
  const std::string meta = read_text(dir / "feeds/local/2024-03-02-page/meta.json");
  EXPECT_EQ(meta.find("rebound.example"), std::string::npos) << meta;

  const std::string gone = read_text(dir / "feeds/local/2024-03-01-gone/article.md");
  EXPECT_NE(gone.find("Text of the feed."), std::string::npos) << gone;
  EXPECT_NE(gone.find("![Home photo](images/photo.thumb.jpg)"), std::string::npos) << gone;
  EXPECT_NE(gone.find("![Near photo](images/near.thumb.jpg)"), std::string::npos) << gone;
  for (const char* text : {"Feed router", "File photo", "Localhost photo"})
    EXPECT_NE(gone.find(text), std::string::npos) << text << "\n" << gone;
  for (const char* address : {"127.0.0.2", "](/", "file:", "localhost"})
    EXPECT_EQ(gone.find(address), std::string::npos) << address << "\n" << gone;
  EXPECT_EQ(net.local_requests(), 0);
}

// A picture kept as its web address, unfetched, is judged by where its name resolves, as a
// fetch of it is: past the article's share of pictures, once its time is spent, and
// after a fetch that failed for another reason than safety (a name with a public and a private
// address, whose public one answered an error). A name that resolves privately keeps only its
// description, and the service behind it sees nothing; a public name keeps its address.
TEST(PrivateHosts, APictureKeptAsAnAddressIsJudgedByWhereItsNameResolves) {
  FixtureWeb web;
  web.serve("/stored.jpg", "image/jpeg", doroze::testing::make_picture(40, 30, 3, ".jpg"));
  const int port = web.http_port();
  // The user's machine, on the fixture web's port of another loopback address.
  LocalService local("127.0.0.2", port);
  ASSERT_EQ(local.endpoint(), "127.0.0.2:" + std::to_string(port));
  const std::string at = ":" + std::to_string(port);
  HttpClientOptions options = web.client_options();
  for (const char* name : {"pictures.example", "mixed.example"})
    options.connect_to.insert(options.connect_to.begin(), name + at + ":" + name + at);
  options.resolve = {"pictures.example" + at + ":127.0.0.2",
                     "mixed.example" + at + ":127.0.0.1,127.0.0.2"};
  options.reading.article.max_images = 1;
  const HttpClient client = HttpClient(options).for_operation("http://feed.example/feed.xml");

  const std::string stored = "http://site.example/stored.jpg";
  const std::string router = "http://pictures.example" + at + "/router.png";
  const std::string mixed = "http://mixed.example" + at + "/missing.jpg";
  const std::string kept = "http://site.example/kept.jpg";
  struct Case {
    const char* what;
    std::vector<std::string> urls;
    std::chrono::steady_clock::time_point deadline;
  };
  const auto no_end = std::chrono::steady_clock::time_point::max();
  const Case cases[] = {
      {"past the share of pictures", {stored, router, kept}, no_end},
      {"time spent", {router, kept}, std::chrono::steady_clock::now()},
      {"a failed fetch", {mixed, kept}, no_end},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const UniqueFd article(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const ImageUrlMap map = localize_images(client, c.urls, article.get(), c.deadline).links;
    std::string markdown;
    for (const std::string& url : c.urls) markdown += "![A picture](" + url + ")\n\n";
    const std::string text = rewrite_image_links(markdown, map);
    EXPECT_EQ(text.find(".example" + at), std::string::npos) << c.what << "\n" << text;
    EXPECT_NE(text.find("](" + kept + ")"), std::string::npos) << c.what << "\n" << text;
  }
  // The host the user gave may be private: its pictures keep their addresses.
  {
    TempDir dir;
    const UniqueFd article(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const HttpClient own =
        HttpClient(options).for_operation("http://pictures.example" + at + "/feed.xml");
    EXPECT_FALSE(localize_images(own, {router}, article.get(), std::chrono::steady_clock::now())
                     .links.contains(router));
  }
  EXPECT_EQ(local.requests(), 0);
  // A control: the service answers what reaches it.
  options.connect_to.insert(options.connect_to.begin(), local.endpoint() + ":" + local.endpoint());
  EXPECT_TRUE(std::holds_alternative<HttpResponse>(HttpClient(options).get(local.url("/x.png"))));
  EXPECT_EQ(local.requests(), 1);
}

}  // namespace
}  // namespace doroze::feeds
