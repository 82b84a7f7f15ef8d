// What slow servers cost the user, with the program's own limits (nothing made small), against
// the feed tests' loopback web. Two kinds of server:
// - one that drips its pages: headers at once, then one byte every 25 s (by default):
//   - subscribing to a feed of one such entry (goal: under 45 s);
//   - subscribing to a feed of four such entries;
//   - refreshing all of two subscriptions, the four-entry one first and a quick one after it:
//     the time until the quick one's entries are announced, and the whole refresh;
// - real material on a slow real link, every answer's body sharing one link:
//   - a podcast feed of 1,500 episodes with 3 KB show notes (4.5 MB) at 64 KB/s, subscribed and
//     then refreshed;
//   - a 2 MB article page at 64 KB/s, saved and then inspected;
//   - a page whose lead picture is 2.1 MB, at 64 KB/s, saved: whether the picture is stored;
//   - a photo-news feed of ten entries (a 150 KB page and six 270 KB pictures each) on a
//     1 Mbit/s link, subscribed and then refreshed: the pictures stored after each; and one of
//     twenty-five entries, more than the subscription's ceiling lets through.
// Each case runs once (the figures are minutes, not milliseconds), in seconds; a failure is
// printed and its time still reported.
//
// Run: build/bench_feeds_time_budget [--drip-every-s=25] [--benchmark_filter=slow_link]
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string_view>

#include "feed_bench_support.hpp"
#include "feeds/articles/save_article.hpp"
#include "feeds/discover/discover.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"

namespace {

using namespace doroze;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds drip_every{25'000};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// When the quick feed's entries were announced.
class QuickFeedWatch final : public FeedEventSink {
 public:
  explicit QuickFeedWatch(std::atomic<Clock::rep>* told) : told_(told) {}
  void new_entries(std::string_view feed_id, std::string_view, std::uint32_t) override {
    if (feed_id == "quick") told_->store(Clock::now().time_since_epoch().count());
  }
  void error(std::string_view, std::string_view) override {}
  void subscribe_progress(std::string_view, std::string_view, std::uint32_t,
                          std::uint32_t) override {}

 private:
  std::atomic<Clock::rep>* told_;
};

// A web whose entries /drip/1.. drip, with a quick feed beside them.
struct DrippingSite {
  testing::FixtureWeb web;
  testing::TempDir dir;
  std::atomic<Clock::rep> quick_told{0};
  std::shared_ptr<FeedManager> manager;

  explicit DrippingSite(int entries) {
    testing::serve_articles(web, 2);
    web.serve("/favicon.ico", "image/png", testing::make_picture(32, 32, 4, ".png"));
    std::vector<testing::TestEntry> listed;
    for (int n = entries; n >= 1; --n) {
      const std::string path = fmt::format("/drip/{}", n);
      web.serve_drip(path, "<html><head><title>Slow</title></head><body>" + std::string(4096, 'x'),
                     drip_every);
      listed.push_back({fmt::format("Slow {}", n), "https://news.example" + path, n});
    }
    web.serve("/slow.xml", "application/rss+xml", testing::rss_feed("Slow", listed));
    web.serve("/quick.xml", "application/rss+xml",
              testing::rss_feed("Quick", {{"Quick 1", "https://news.example/a/1", 1}}));
    manager =
        feed_manager_new(dir.path() / "feeds", std::make_unique<HttpClient>(web.client_options()),
                         std::make_unique<QuickFeedWatch>(&quick_told));
  }
};

void subscribe_to_dripping(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    DrippingSite site(entries);
    state.ResumeTiming();
    const auto start = Clock::now();
    auto info = feeds::subscribe(*site.manager, "https://news.example/slow.xml", 0);
    state.SetIterationTime(seconds_since(start));
    if (!info) {
      state.SkipWithError(info.error().c_str());
      break;
    }
    state.counters["unfetched"] = info->unfetched_count;
    state.counters["stored"] = info->total_count;
  }
}

void refresh_beside_dripping(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DrippingSite site(4);
    // Subscribed while the pages answered at once; they drip from the refresh on.
    site.web.serve("/slow.xml", "application/rss+xml", testing::rss_feed("Slow", {}));
    if (!feeds::subscribe(*site.manager, "https://news.example/slow.xml", 0) ||
        !feeds::subscribe(*site.manager, "https://news.example/quick.xml", 0)) {
      state.SkipWithError("could not subscribe");
      break;
    }
    std::vector<testing::TestEntry> listed;
    for (int n = 4; n >= 1; --n) {
      listed.push_back(
          {fmt::format("Slow {}", n), fmt::format("https://news.example/drip/{}", n), n});
    }
    site.web.serve("/slow.xml", "application/rss+xml", testing::rss_feed("Slow", listed));
    site.web.serve("/quick.xml", "application/rss+xml",
                   testing::rss_feed("Quick", {{"Quick 2", "https://news.example/a/2", 2},
                                               {"Quick 1", "https://news.example/a/1", 1}}));
    state.ResumeTiming();
    const auto start = Clock::now();
    const FeedRefreshResult result = feeds::refresh_all(*site.manager);
    state.SetIterationTime(seconds_since(start));
    const Clock::time_point told{Clock::duration(site.quick_told.load())};
    state.counters["quick_announced_s"] = std::chrono::duration<double>(told - start).count();
    state.counters["new_entries"] = result.new_entries;
    state.counters["unfetched"] = result.unfetched_entries;
  }
}

constexpr std::uint64_t k64KBps = 64'000;
constexpr std::uint64_t k1Mbps = 125'000;

// A JPEG of `bytes` or a little more: a real picture padded with comment segments, which
// decoders skip, as a camera's metadata is.
std::string picture_of_size(std::size_t bytes) {
  const std::string picture = testing::make_picture(800, 600, 3, ".jpg");
  std::string padded = picture.substr(0, 2);  // the start of image
  while (padded.size() + picture.size() < bytes) {
    const std::size_t missing = bytes - padded.size() - picture.size();
    const std::size_t length = std::clamp<std::size_t>(missing, 4, 65'535);
    padded += "\xFF\xFE";
    padded += static_cast<char>(length >> 8);
    padded += static_cast<char>(length & 0xFF);
    padded.append(length - 2, 'c');
  }
  return padded + picture.substr(2);
}

// Paragraphs of real-looking prose up to `bytes`.
std::string prose(std::size_t bytes) {
  std::string text;
  for (int n = 1; text.size() < bytes; ++n) {
    text += fmt::format(
        "<p>Paragraph {} of the long read: the council met again on Tuesday, and the plans for "
        "the harbour were argued over line by line until late in the evening.</p>\n",
        n);
  }
  return text;
}

std::string page_html(std::string_view title, std::string_view body) {
  return fmt::format(
      "<html><head><title>{0}</title></head><body><article><h1>{0}</h1>{1}</article></body>"
      "</html>",
      title, body);
}

// The stored pictures of every article folder below `root`.
std::size_t stored_pictures(const fs::path& root) {
  std::size_t count = 0;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string path = it->path().string();
    if (path.ends_with(".thumb.jpg") && path.find("/images/") != std::string::npos) ++count;
  }
  return count;
}

// A feed manager over a fresh folder, against a web whose bodies share one link.
struct SlowLink {
  testing::FixtureWeb web;
  testing::TempDir dir;
  testing::RecordedFeedEvents events;
  std::shared_ptr<FeedManager> manager;

  explicit SlowLink(std::uint64_t bytes_per_second) {
    web.serve("/", "text/html", page_html("Home", "<p>The site's home.</p>"));
    web.set_link_rate(bytes_per_second);
    manager = feed_manager_new(dir.path() / "feeds",
                               std::make_unique<HttpClient>(web.client_options()), events.sink());
  }
};

void report_failure(std::string_view what, const std::string& error) {
  fmt::print(stderr, "{}: {}\n", what, error);
}

void slow_link_podcast(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SlowLink site(k64KBps);
    std::string items;
    const std::string notes = prose(3'000);
    for (int n = 1500; n >= 1; --n) {
      items += fmt::format(
          "<item><title>Episode {0}</title><link>https://news.example/ep/{0}</link>"
          "<guid>episode-{0}</guid><pubDate>Mon, 01 Jan 2024 00:00:00 +0000</pubDate>"
          "<description><![CDATA[{1}]]></description></item>\n",
          n, notes);
    }
    site.web.serve("/podcast.xml", "application/rss+xml",
                   "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Show</title>"
                   "<link>https://news.example/</link>" +
                       items + "</channel></rss>");
    testing::FixtureReply episode;
    episode.content_type = "text/html";
    episode.body = page_html("Episode", prose(2'000));
    site.web.serve_default(episode);
    state.ResumeTiming();
    auto start = Clock::now();
    auto info = feeds::subscribe(*site.manager, "https://news.example/podcast.xml", 0);
    state.SetIterationTime(seconds_since(start));
    state.counters["subscribed"] = info.ok();
    if (!info) report_failure("podcast subscribe", info.error());
    if (!info) continue;
    state.counters["stored"] = info->total_count;
    start = Clock::now();
    auto refreshed = feeds::refresh_one(*site.manager, info->id);
    state.counters["refresh_s"] = seconds_since(start);
    state.counters["refreshed"] = refreshed.ok();
    if (!refreshed) report_failure("podcast refresh", refreshed.error());
  }
}

void slow_link_page(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SlowLink site(k64KBps);
    site.web.serve("/long-read", "text/html", page_html("The long read", prose(2'000'000)));
    state.ResumeTiming();
    auto start = Clock::now();
    auto saved = feeds::save_web_page(*site.manager, "https://news.example/long-read");
    state.SetIterationTime(seconds_since(start));
    state.counters["saved"] = saved.ok();
    if (!saved) report_failure("2 MB page save", saved.error());
    start = Clock::now();
    const UrlInspection inspected =
        discover_url(site.manager->client(), "https://news.example/long-read");
    state.counters["inspect_s"] = seconds_since(start);
    const bool read = !std::holds_alternative<inspection::Invalid>(inspected);
    state.counters["inspected"] = read;
    if (!read) {
      report_failure("2 MB page inspect", std::get<inspection::Invalid>(inspected).reason);
    }
  }
}

void slow_link_lead_picture(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SlowLink site(k64KBps);
    site.web.serve("/story", "text/html",
                   page_html("The story", "<img src=\"/lead.jpg\">" + prose(3'000)));
    site.web.serve("/lead.jpg", "image/jpeg", picture_of_size(2'100'000));
    state.ResumeTiming();
    const auto start = Clock::now();
    auto saved = feeds::save_web_page(*site.manager, "https://news.example/story");
    state.SetIterationTime(seconds_since(start));
    if (!saved) report_failure("lead picture save", saved.error());
    state.counters["pictures_stored"] = static_cast<double>(stored_pictures(site.dir.path()));
  }
}

void slow_link_photo_feed(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    SlowLink site(k1Mbps);
    const std::string picture = picture_of_size(270'000);
    std::vector<testing::TestEntry> listed;
    for (int n = entries; n >= 1; --n) {
      std::string body;
      for (int k = 1; k <= 6; ++k) {
        const std::string path = fmt::format("/photos/{}/shot-{}.jpg", n, k);
        site.web.serve(path, "image/jpeg", picture);
        body += fmt::format("<figure><img src=\"{}\"></figure>", path);
      }
      const std::string page = fmt::format("/gallery/{}", n);
      site.web.serve(page, "text/html",
                     page_html(fmt::format("Gallery {}", n), body + prose(150'000)));
      listed.push_back({fmt::format("Gallery {}", n), "https://news.example" + page, n});
    }
    site.web.serve("/photos.xml", "application/rss+xml", testing::rss_feed("Photos", listed));
    state.ResumeTiming();
    auto start = Clock::now();
    auto info = feeds::subscribe(*site.manager, "https://news.example/photos.xml", 0);
    state.SetIterationTime(seconds_since(start));
    if (!info) report_failure("photo feed subscribe", info.error());
    if (!info) continue;
    state.counters["after_subscribe"] = static_cast<double>(stored_pictures(site.dir.path()));
    start = Clock::now();
    auto refreshed = feeds::refresh_one(*site.manager, info->id);
    state.counters["refresh_s"] = seconds_since(start);
    if (!refreshed) report_failure("photo feed refresh", refreshed.error());
    state.counters["after_refresh"] = static_cast<double>(stored_pictures(site.dir.path()));
  }
}

void one_run(benchmark::internal::Benchmark* bench) {
  bench->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
}

BENCHMARK(subscribe_to_dripping)->Arg(1)->Arg(4)->Apply(one_run);
BENCHMARK(refresh_beside_dripping)->Apply(one_run);
BENCHMARK(slow_link_podcast)->Apply(one_run);
BENCHMARK(slow_link_page)->Apply(one_run);
BENCHMARK(slow_link_lead_picture)->Apply(one_run);
// Ten entries fit the subscription's ceiling; twenty-five (44 MB, about six minutes) do not.
BENCHMARK(slow_link_photo_feed)->Arg(10)->Arg(25)->Apply(one_run);

}  // namespace

int main(int argc, char** argv) {
  return doroze::bench::run_feed_benches(argc, argv, [](std::string_view arg) {
    constexpr std::string_view kOption = "--drip-every-s=";
    if (!arg.starts_with(kOption)) return false;
    drip_every = std::chrono::seconds(std::stol(std::string(arg.substr(kOption.size()))));
    return true;
  });
}
