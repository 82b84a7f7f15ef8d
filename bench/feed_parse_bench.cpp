// Parsing a 10 MB RSS feed of 10,000 items (generated here): our parser, and our whole fetch
// (the feed served by the feed tests' loopback web, fetched by the feed client and parsed),
// against Debian's python3-feedparser's parse alone on the same file in the same run. Prints
// the median and the range of the time to a parsed feed and of the memory the parse added to
// the process at its peak. Goal: the fetch and parse at least 10 times faster than the peer's
// parse.
//
// Run: build/bench_feed_parse [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_figures.hpp"
#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/fixtures/fixture_server.hpp"
#include "feeds/parse/feed_document.hpp"
#include "support/files.hpp"

namespace {

// Sets both the length of the generated feed and the item count printed above the comparison
// table.
constexpr int kItems = 10'000;

// A feed shaped like a busy news site's: every item with a title, link, guid, date, author and
// an escaped HTML description of about 800 bytes.
std::string make_feed() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
      "<title>Benchmark Daily</title>\n<link>https://bench.example/</link>\n"
      "<atom:link href=\"https://bench.example/feed.xml\" rel=\"self\"/>\n"
      "<description>Ten thousand items</description>\n";
  // Already escaped once for XML: the parser turns &lt;p&gt; back into a p tag inside the
  // description text, so the feed itself gains no nested elements. Each item carries this
  // paragraph twice.
  const std::string paragraph =
      "&lt;p&gt;Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
      "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
      "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. &lt;a "
      "href=&quot;https://bench.example/more&quot;&gt;Read more&lt;/a&gt;&lt;/p&gt;";
  static const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < kItems; ++i) {
    // Every varying field derives from i, so each run generates the same feed, and link and guid
    // are unique per item. The day stays within 1 to 28 and so exists in every month; the weekday
    // follows its own cycle. For i = 100 the date is "Wed, 17 May 2024 04:40:00 +0000" and the
    // author is Writer 3.
    out += fmt::format(
        "<item>\n<title>Item {0}: a headline of ordinary length &amp; shape</title>\n"
        "<link>https://bench.example/{0}/a-headline-of-ordinary-length</link>\n"
        "<guid isPermaLink=\"false\">bench-{0}</guid>\n"
        "<pubDate>{1}, {2:02} {3} 2024 {4:02}:{5:02}:00 +0000</pubDate>\n"
        "<dc:creator>Writer {6}</dc:creator>\n<category>News</category>\n"
        "<comments>https://bench.example/{0}/a-headline-of-ordinary-length#comments</comments>\n"
        "<description>{7}{7}</description>\n</item>\n",
        i, kDays[i % 7], 1 + i % 28, kMonths[i % 12], i % 24, i % 60, i % 97, paragraph);
  }
  out += "</channel>\n</rss>\n";
  return out;
}

// Writes the feed on the first call only; later calls return the same path, so every measurement
// reads the same file until main removes it.
const std::filesystem::path& feed_path() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "doroze_bench_feed.xml";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before any caller gets the path.
    std::ofstream(p, std::ios::binary) << make_feed();
    return p;
  }();
  return path;
}

// The unit of work for both the registered benchmark and the child-process runs: parse, then
// reduce, answering the number of entries. A parse failure ends the process it runs in; inside
// in_child that is only the child, and the parent then gets all-zero figures.
std::size_t parse_once(const std::string& bytes) {
  auto document = doroze::parse_feed(bytes);
  if (!document) {
    std::fprintf(stderr, "parse failed: %s\n", document.error().c_str());
    std::exit(1);
  }
  return doroze::reduce_feed(std::move(*document)).entries.size();
}

void BM_ParseFeed(benchmark::State& state) {
  const std::string bytes = *doroze::read_regular_file(feed_path());
  for (auto _ : state) benchmark::DoNotOptimize(parse_once(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseFeed)->Unit(benchmark::kMillisecond);

using Figures = doroze::bench::ChildFigures;

// The feed bytes are loaded before the fork, so the child's baseline already includes them and the
// added memory is what parsing needs on top.
Figures measure_ours(const std::string& bytes) {
  return doroze::bench::in_child([&] { return parse_once(bytes); });
}

// The whole fetch: request, body, parse and reduction, as subscribing and refreshing do it.
Figures measure_fetch(const doroze::testing::FixtureWeb& web) {
  return doroze::bench::in_child([&] {
    // Made inside the measured work, so setting up the client counts towards both the time and the
    // memory.
    doroze::HttpClient client(web.client_options());
    auto feed = doroze::fetch_feed(client, "https://feeds.example/feed.xml");
    if (!feed) {
      std::fprintf(stderr, "fetch failed: %s\n", feed.error().c_str());
      std::exit(1);
    }
    return feed->entries.size();
  });
}

Figures measure_feedparser() {
  // Passed to the shell between double quotes, so the script must not contain a double quote, a
  // dollar sign or a backtick; its own strings use single quotes. The import and the file read
  // come before the baselines, leaving only the parse measured. It prints time, added memory and
  // entry count in the order ChildFigures is read.
  const std::string script =
      "import resource, sys, time\n"
      "import feedparser\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
      "start = time.perf_counter()\n"
      "d = feedparser.parse(data)\n"
      "ms = (time.perf_counter() - start) * 1000\n"
      "after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
      "print(ms, after - before, len(d.entries))\n";
  const std::string command =
      fmt::format("/usr/bin/python3 -c \"{}\" '{}'", script, feed_path().string());
  // With pclose as the deleter, each way out of the function closes the pipe and waits for the
  // interpreter to end.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  Figures f;
  if (!pipe ||
      std::fscanf(pipe.get(), "%lf %ld %ld", &f.milliseconds, &f.added_kib, &f.answer) != 3) {
    // Anything short of three numbers counts as no run. The zeros returned are what the caller
    // tests for before it prints the ratios.
    std::fprintf(stderr, "python3-feedparser did not run (scripts/setup installs it)\n");
    return {};
  }
  return f;
}

// Runs one after another, never at the same time, so they do not compete with each other for the
// processor.
template <class Measure>
doroze::bench::Spread runs_of(int count, Measure&& measure) {
  std::vector<Figures> runs;
  for (int i = 0; i < count; ++i) runs.push_back(measure());
  return doroze::bench::spread_of(std::move(runs));
}

void compare_with_feedparser() {
  const std::string bytes = *doroze::read_regular_file(feed_path());
  const double feed_mib = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  doroze::testing::FixtureWeb web;
  web.serve("/feed.xml", "application/rss+xml", bytes);

  const doroze::bench::Spread parse = runs_of(7, [&] { return measure_ours(bytes); });
  const doroze::bench::Spread fetch = runs_of(7, [&] { return measure_fetch(web); });
  const doroze::bench::Spread peer = runs_of(3, [] { return measure_feedparser(); });
  std::printf(
      "\nA %.1f MiB RSS feed of %d items (ours: 7 runs each, the peer: 3; median [least-most])\n",
      feed_mib, kItems);
  std::printf("| what | entries | time (ms) | peak memory added (MiB) |\n");
  std::printf("|---|---|---|---|\n");
  // The first element spells out its pair type so that the list's type can be deduced; the other
  // two braces convert to it.
  for (const auto& [name, f] :
       {std::pair<const char*, doroze::bench::Spread>{"doroze: parse", parse},
        {"doroze: fetch over loopback and parse", fetch},
        {"python3-feedparser: parse", peer}}) {
    // The entry count comes from the run with the median time; the memory median is picked
    // separately and may belong to another run.
    std::printf("| %s | %ld | %s |\n", name, f.median.answer,
                doroze::bench::spread_cells(f).c_str());
  }
  // A zero median means the peer gave no figures, so no ratio is printed. Otherwise 5000 ms
  // against 250 ms prints as 20x; ratios are rounded to whole numbers, so 9.6 shows as 10x.
  if (peer.median.milliseconds > 0) {
    std::printf("the peer's parse / our parse: %.0fx; / our fetch and parse: %.0fx (goal: 10x)\n",
                peer.median.milliseconds / parse.median.milliseconds,
                peer.median.milliseconds / fetch.median.milliseconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Not a registered benchmark, so it runs whatever --benchmark_filter selects.
  compare_with_feedparser();
  // Has to come last, since the peer opens the file by path in each of its runs.
  std::filesystem::remove(feed_path());
  return 0;
}
