// What a user waits for when feeds are fetched, against the feed tests' loopback web (HTTP
// and HTTPS on 127.0.0.1, no name lookup):
// - subscribing to a feed of 20 entries, each an article page with an Open Graph preview and a
//   body image (1000x500 JPEG) that are downloaded, resized and stored (goal: under 2 s);
// - refreshing all of 100 subscriptions when nothing is new: 100 feed fetches, the stored
//   folders listed, each subscription stamped and saved (goal: under 1 s).
// Each figure is the time of one whole operation; the median of the repetitions is printed.
//
// Run: build/bench_feeds_subscribe [--benchmark_repetitions=9]
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "feeds/support/feed_fixtures.hpp"
#include "feeds/support/no_events.hpp"
#include "helpers/temp_dir.hpp"
#include "support/slug.hpp"

namespace {

using namespace doroze;
namespace fs = std::filesystem;

constexpr int kArticles = 20;
constexpr int kSubscriptions = 100;

std::vector<testing::TestEntry> entries(int count) {
  std::vector<testing::TestEntry> list;
  for (int n = count; n >= 1; --n) {
    list.push_back({fmt::format("Article {}", n), fmt::format("https://news.example/a/{}", n), n});
  }
  return list;
}

std::shared_ptr<FeedManager> new_manager(const testing::FixtureWeb& web, const fs::path& dir) {
  return feed_manager_new(dir, std::make_unique<HttpClient>(web.client_options()),
                          std::make_unique<testing::NoFeedEvents>());
}

void BM_SubscribeTo20Articles(benchmark::State& state) {
  testing::FixtureWeb web;
  testing::serve_articles(web, kArticles);
  web.serve("/favicon.ico", "image/png", "not a picture");
  web.serve("/feed.xml", "application/rss+xml", testing::rss_feed("Bench", entries(kArticles)));
  for (auto _ : state) {
    state.PauseTiming();
    testing::TempDir dir;
    auto manager = new_manager(web, dir.path() / "feeds");
    state.ResumeTiming();
    auto info = feeds::subscribe(*manager, "https://news.example/feed.xml", 0);
    if (!info || info->total_count != kArticles) {
      state.SkipWithError(info ? "not every article was stored" : info.error().c_str());
      break;
    }
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SubscribeTo20Articles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void BM_RefreshAll100NothingNew(benchmark::State& state) {
  testing::FixtureWeb web;
  testing::TempDir dir;
  auto manager = new_manager(web, dir.path() / "feeds");
  // 100 subscriptions of 10 entries each, every entry already stored (its folder there).
  for (int s = 0; s < kSubscriptions; ++s) {
    const std::string path = fmt::format("/feeds/{}.xml", s);
    const std::string title = fmt::format("Feed {}", s);
    web.serve(path, "application/rss+xml", testing::rss_feed(title, entries(10)));
    FeedSubscription subscription;
    subscription.id = slugify(title);
    subscription.url = "https://news.example" + path;
    subscription.title = title;
    subscription.retention = 100;
    (void)add_subscription(*manager->store().write(), subscription);
    for (const auto& entry : entries(10)) {
      fs::create_directories(manager->dir() / subscription.id /
                             entry_stem(entry.title, fmt::format("2024-03-{:02}", entry.day)));
    }
  }
  for (auto _ : state) {
    const FeedRefreshResult result = feeds::refresh_all(*manager);
    if (result.feeds_refreshed != kSubscriptions || result.new_entries != 0) {
      state.SkipWithError("a refresh failed or stored something");
      break;
    }
  }
}
BENCHMARK(BM_RefreshAll100NothingNew)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
