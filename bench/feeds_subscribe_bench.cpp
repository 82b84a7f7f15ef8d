// What a user waits for when feeds are fetched, against the feed tests' loopback web (HTTP and
// HTTPS on 127.0.0.1, no name lookup), with every answer held back by a network's latency, and
// beside it curl fetching the same answers over the same web (one process, one connection kept
// open, the URLs one after the other, as the refresh asks for them):
// - subscribing to a feed of 20 entries, each an article page of a news site's size (about
//   120 KB of markup around the article) with an Open Graph preview (1200x630 JPEG) and a body
//   picture (1600x900 JPEG), downloaded, reduced and stored (goal: under 2 s);
// - refreshing all of 100 subscriptions when nothing is new: 100 feeds of 20 entries with their
//   summaries, every entry stored as a refresh stores it, the stored folders listed, each
//   subscription stamped (goal: at most twice curl, one request a feed, and no store file
//   written but the one holding the new fetch times).
// The cases take turns (random interleaving), so the machine's load falls on both alike; each
// prints its median, minimum and maximum, the flushes to disk (fsync) one operation made and
// the CPU time of the whole process (cpu_ms; the "CPU" column counts the calling thread only).
//
// Run: build/bench_feeds_subscribe [--latency-ms=20] [--benchmark_repetitions=9]
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "feed_bench_support.hpp"
#include "feeds/articles/frontmatter.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/no_events.hpp"
#include "feeds/images/picture.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"
#include "support/slug.hpp"

extern char** environ;

namespace {

std::atomic<long> fsync_calls{0};

}  // namespace

// Every flush the program asks for passes here on its way to the system, and is counted.
extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  fsync_calls.fetch_add(1, std::memory_order_relaxed);
  return real(fd);
}

namespace {

using namespace doroze;
namespace fs = std::filesystem;

constexpr int kArticles = 20;
constexpr int kSubscriptions = 100;
constexpr int kEntriesPerFeed = 20;
std::chrono::milliseconds latency{20};

// A picture as a camera or a newsroom makes one: smooth shapes with a fine grain, so that it
// compresses as photographs do (about 0.15 bytes a pixel at quality 82).
std::string photo(int width, int height) {
  if (auto started = feeds::Picture::ensure_library(); !started) std::abort();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t seed = 2463534242u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      const int grain = static_cast<int>(seed % 9) - 4;
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(std::clamp(120 + 100 * x / width + grain, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(60 + 150 * y / height + grain, 0, 255));
      p[2] = static_cast<unsigned char>(
          std::clamp(200 - 80 * (x + y) / (width + height) + grain, 0, 255));
    }
  }
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 3,
                                                     VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_jpegsave_buffer(image, &buffer, &length, "Q", 82, nullptr) != 0) std::abort();
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  g_object_unref(image);
  return bytes;
}

std::string words(int n, int seed) {
  static constexpr std::string_view kWords[] = {
      "the",     "council", "said",    "on",    "Tuesday", "that",   "new",     "housing",
      "plans",   "would",   "go",      "ahead", "despite", "local",  "worries", "about",
      "traffic", "and",     "schools", "in",    "the",     "valley", "where",   "residents"};
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    text += kWords[static_cast<std::size_t>(i * 7 + seed) % std::size(kWords)];
  }
  return text;
}

// A news site's article page: a head full of metadata and scripts, navigation, the article of
// about 1,200 words with its picture, related links and a footer (about 120 KB).
std::string news_page(int n) {
  std::string head = fmt::format(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Article {0} | "
      "News</title><meta property=\"og:title\" content=\"Article {0}\"><meta "
      "property=\"og:description\" content=\"{1}\"><meta property=\"og:image\" "
      "content=\"https://news.example/og/{0}.jpg\"><meta property=\"og:site_name\" "
      "content=\"News\">",
      n, words(30, n));
  for (int i = 0; i < 30; ++i) {
    head += fmt::format("<meta name=\"x-meta-{}\" content=\"{}\">", i, words(12, i));
  }
  for (int i = 0; i < 10; ++i) {
    head += fmt::format("<link rel=\"stylesheet\" href=\"/static/css/{}.css\">", i);
  }
  for (int i = 0; i < 5; ++i) {
    head += "<script>window.dataLayer=window.dataLayer||[];";
    for (int k = 0; k < 120; ++k) head += fmt::format("dataLayer.push({{e:'v{}',k:{}}});", k, i);
    head += "</script>";
  }
  std::string nav = "<header><nav><ul>";
  for (int i = 0; i < 60; ++i)
    nav += fmt::format("<li><a href=\"/section/{}\">Section {}</a></li>", i, i);
  nav += "</ul></nav></header>";
  std::string article = fmt::format(
      "<main><article><h1>Article {0}</h1><p class=\"byline\">By A. Reporter</p><figure><img "
      "src=\"https://news.example/img/{0}.jpg\" width=\"1600\" height=\"900\"><figcaption>{1}"
      "</figcaption></figure>",
      n, words(14, n));
  for (int p = 0; p < 12; ++p) article += "<p>" + words(100, n + p) + ".</p>";
  article += "</article><aside><h2>Related</h2><ul>";
  for (int i = 0; i < 10; ++i) {
    article += fmt::format("<li><a href=\"/a/{}\">{}</a></li>", 1000 + i, words(8, i));
  }
  article += "</ul></aside></main>";
  std::string footer = "<footer>";
  for (int i = 0; i < 40; ++i)
    footer += fmt::format("<a href=\"/about/{}\">{}</a> ", i, words(3, i));
  footer += "</footer></body></html>";
  return head + "</head><body>" + nav + article + footer;
}

// An RSS feed of a news site: `count` entries with their summaries (about 2 KB each).
std::string news_feed(std::string_view title, int count, std::string_view path_prefix) {
  std::string xml = fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><title>{}</title>"
      "<link>https://news.example/</link><description>{}</description>",
      title, words(20, 1));
  for (int n = count; n >= 1; --n) {
    xml += fmt::format(
        "<item><title>Article {0}</title><link>https://news.example{1}{0}</link><guid>"
        "https://news.example{1}{0}</guid><pubDate>{2:02} Mar 2024 10:00:00 GMT</pubDate>"
        "<category>News</category><description>&lt;p&gt;{3}&lt;/p&gt;</description></item>",
        n, path_prefix, std::min(n, 28), words(300, n));
  }
  return xml + "</channel></rss>";
}

std::vector<testing::TestEntry> entries(int count, std::string_view path_prefix) {
  std::vector<testing::TestEntry> list;
  for (int n = count; n >= 1; --n) {
    list.push_back({fmt::format("Article {}", n),
                    fmt::format("https://news.example{}{}", path_prefix, n), std::min(n, 28)});
  }
  return list;
}

std::shared_ptr<FeedManager> new_manager(const testing::FixtureWeb& web, const fs::path& dir) {
  return feed_manager_new(dir, std::make_unique<HttpClient>(web.client_options()),
                          std::make_unique<testing::NoFeedEvents>());
}

// curl fetching `paths` from the web, one after the other in one process (as a browser or a
// feed reader keeps its connection), each answer read whole and dropped.
class CurlPeer {
 public:
  CurlPeer(const testing::FixtureWeb& web, const std::vector<std::string>& paths)
      : config_(dir_.path() / "curl.conf") {
    const HttpClientOptions options = web.client_options();
    const fs::path ca = dir_.path() / "ca.pem";
    std::ofstream(ca) << options.trusted_ca_pem;
    std::ofstream out(config_);
    out << "silent\nshow-error\ncacert = \"" << ca.string() << "\"\n"
        << "connect-to = \":443:127.0.0.1:" << web.https_port() << "\"\n";
    for (const std::string& path : paths) {
      out << "url = \"https://news.example" << path << "\"\noutput = \"/dev/null\"\n";
    }
  }

  bool run() const {
    const std::string config = config_.string();
    char curl[] = "curl";
    char flag[] = "--config";
    char* argv[] = {curl, flag, const_cast<char*>(config.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  testing::TempDir dir_;
  fs::path config_;
};

// The news site of the subscription: the feed, its 20 articles with their pictures, an icon.
void serve_news_site(testing::FixtureWeb& web) {
  const std::string og = photo(1200, 630);
  const std::string body = photo(1600, 900);
  for (int n = 1; n <= kArticles; ++n) {
    web.serve(fmt::format("/a/{}", n), "text/html", news_page(n));
    web.serve(fmt::format("/og/{}.jpg", n), "image/jpeg", og);
    web.serve(fmt::format("/img/{}.jpg", n), "image/jpeg", body);
  }
  web.serve("/favicon.ico", "image/jpeg", photo(32, 32));
  web.serve("/feed.xml", "application/rss+xml", news_feed("News", kArticles, "/a/"));
}

// CPU time of the whole process (every thread: the pictures' workers too), in milliseconds.
using doroze::bench::process_cpu_ms;

// What one operation cost beside its time: its flushes to disk and the process's CPU.
struct Costs {
  long fsyncs = fsync_calls.load();
  double cpu_ms = process_cpu_ms();
  void report(benchmark::State& state) const {
    state.counters["fsyncs"] = static_cast<double>(fsync_calls.load() - fsyncs);
    state.counters["cpu_ms"] = process_cpu_ms() - cpu_ms;
  }
};

void add_spread(benchmark::internal::Benchmark* bench) { doroze::bench::add_spread(bench, 9); }

void BM_SubscribeTo20Articles(benchmark::State& state) {
  testing::FixtureWeb web;
  web.set_latency(latency);
  serve_news_site(web);
  for (auto _ : state) {
    state.PauseTiming();
    testing::TempDir dir;
    auto manager = new_manager(web, dir.path() / "feeds");
    const Costs costs;
    state.ResumeTiming();
    auto info = feeds::subscribe(*manager, "https://news.example/feed.xml", 0);
    state.PauseTiming();
    costs.report(state);
    if (!info || info->total_count != kArticles) {
      state.SkipWithError(info ? "not every article was stored" : info.error().c_str());
      break;
    }
    manager.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SubscribeTo20Articles)->Apply(add_spread);

// The answers one subscription asks for, as the subscription asked for them.
void BM_SubscribeAnswersWithCurl(benchmark::State& state) {
  testing::FixtureWeb web;
  web.set_latency(latency);
  serve_news_site(web);
  {
    testing::TempDir dir;
    auto manager = new_manager(web, dir.path() / "feeds");
    (void)feeds::subscribe(*manager, "https://news.example/feed.xml", 0);
  }
  const std::vector<std::string> paths = web.paths();
  const CurlPeer curl(web, paths);
  state.counters["answers"] = static_cast<double>(paths.size());
  for (auto _ : state) {
    if (!curl.run()) {
      state.SkipWithError("curl failed");
      break;
    }
  }
}
BENCHMARK(BM_SubscribeAnswersWithCurl)->Apply(add_spread);

// 100 subscriptions of 20 entries each, every entry already stored (its folder there).
struct HundredFeeds {
  testing::FixtureWeb web;
  testing::TempDir dir;
  std::shared_ptr<FeedManager> manager;
  std::vector<std::string> paths;

  HundredFeeds() {
    web.set_latency(latency);
    manager = new_manager(web, dir.path() / "feeds");
    for (int s = 0; s < kSubscriptions; ++s) {
      const std::string path = fmt::format("/feeds/{}.xml", s);
      const std::string title = fmt::format("Feed {}", s);
      const std::string prefix = fmt::format("/f{}/", s);
      web.serve(path, "application/rss+xml", news_feed(title, kEntriesPerFeed, prefix));
      paths.push_back(path);
      FeedSubscription subscription;
      subscription.id = slugify(title);
      subscription.url = "https://news.example" + path;
      subscription.title = title;
      subscription.retention = 100;
      (void)add_subscription(*manager->store().write(), subscription);
      // Each entry stored as a refresh stores it: its folder with the article.md that names
      // the link it came from, by which the next refresh knows it.
      for (const auto& entry : entries(kEntriesPerFeed, prefix)) {
        const std::string date = fmt::format("2024-03-{:02}T10:00:00+00:00", entry.day);
        const fs::path folder = manager->dir() / subscription.id / entry_stem(entry.title, date);
        fs::create_directories(folder);
        std::ofstream(folder / "article.md") << feeds::compose_article(
            feeds::FeedEntryFrontmatter{entry.title, std::nullopt, date, *entry.link, title},
            feeds::time_of_writing(), false, words(300, entry.day));
      }
    }
  }
};

std::int64_t modified_ns(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

void BM_RefreshAll100NothingNew(benchmark::State& state) {
  HundredFeeds feeds;
  FeedManager& manager = *feeds.manager;
  for (auto _ : state) {
    feeds.web.forget_requests();
    const Costs costs;
    const std::int64_t state_written = modified_ns(manager.dir() / "state.json");
    const FeedRefreshResult result = feeds::refresh_all(manager);
    state.PauseTiming();
    costs.report(state);
    state.counters["state.json written"] =
        modified_ns(manager.dir() / "state.json") != state_written ? 1 : 0;
    const auto requests = feeds.web.paths().size();
    state.counters["requests"] = static_cast<double>(requests);
    if (result.feeds_refreshed != kSubscriptions || result.new_entries != 0) {
      state.SkipWithError("a refresh failed or stored something");
      break;
    }
    // Nothing new is one request a feed: anything more is the stored entries fetched again.
    if (requests != kSubscriptions) {
      state.SkipWithError("the refresh asked for more than the feeds");
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RefreshAll100NothingNew)->Apply(add_spread);

void BM_RefreshAnswersWithCurl(benchmark::State& state) {
  HundredFeeds feeds;
  const CurlPeer curl(feeds.web, feeds.paths);
  for (auto _ : state) {
    if (!curl.run()) {
      state.SkipWithError("curl failed");
      break;
    }
  }
}
BENCHMARK(BM_RefreshAnswersWithCurl)->Apply(add_spread);

}  // namespace

int main(int argc, char** argv) {
  return doroze::bench::run_feed_benches(
      argc, argv,
      [](std::string_view arg) {
        if (!arg.starts_with("--latency-ms=")) return false;
        latency = std::chrono::milliseconds(std::stoi(std::string(arg.substr(13))));
        return true;
      },
      [] {
        std::printf("every answer of the loopback web held back %lld ms\n",
                    static_cast<long long>(latency.count()));
      });
}
