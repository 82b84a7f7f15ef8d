// What a server that drips its pages costs the user, with the program's own budgets (nothing
// made small), against the feed tests' loopback web: each entry page sends its headers at once,
// then one byte every 25 s (by default), so it is never silent long enough to count as stalled.
// - subscribing to a feed of one such entry (goal: under 45 s);
// - subscribing to a feed of four such entries;
// - refreshing all of two subscriptions, the four-entry one first and a quick one after it:
//   the time until the quick one's entries are announced, and the whole refresh.
// Each case runs once (the figures are minutes, not milliseconds), in seconds.
//
// Run: build/bench_feeds_time_budget [--drip-every-s=25]
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string_view>

#include "feed_bench_support.hpp"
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

void one_run(benchmark::internal::Benchmark* bench) {
  bench->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
}

BENCHMARK(subscribe_to_dripping)->Arg(1)->Arg(4)->Apply(one_run);
BENCHMARK(refresh_beside_dripping)->Apply(one_run);

}  // namespace

int main(int argc, char** argv) {
  return doroze::bench::run_feed_benches(argc, argv, [](std::string_view arg) {
    constexpr std::string_view kOption = "--drip-every-s=";
    if (!arg.starts_with(kOption)) return false;
    drip_every = std::chrono::seconds(std::stol(std::string(arg.substr(kOption.size()))));
    return true;
  });
}
