// Parsing a 10 MB RSS feed of 10,000 items (generated here): our parser against Debian's
// python3-feedparser on the same file in the same run. Prints the time to a parsed feed and the
// memory the parse added to the process at its peak, for both.
//
// Run: build/bench_feed_parse [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/parse/feed_document.hpp"
#include "support/files.hpp"

namespace {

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
  const std::string paragraph =
      "&lt;p&gt;Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
      "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
      "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. &lt;a "
      "href=&quot;https://bench.example/more&quot;&gt;Read more&lt;/a&gt;&lt;/p&gt;";
  static const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < kItems; ++i) {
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

const std::filesystem::path& feed_path() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "doroze_bench_feed.xml";
    std::ofstream(p, std::ios::binary) << make_feed();
    return p;
  }();
  return path;
}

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

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Figures {
  double milliseconds = 0;
  long added_kib = 0;  // peak resident memory added by the parse
  long entries = 0;
};

// Ours, in a child process of its own so that its peak memory is not the benchmark's.
Figures measure_ours() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string bytes = *doroze::read_regular_file(feed_path());
    const long before = max_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    const std::size_t entries = parse_once(bytes);
    const auto stop = std::chrono::steady_clock::now();
    const std::string line =
        fmt::format("{} {} {}\n", std::chrono::duration<double, std::milli>(stop - start).count(),
                    max_rss_kib() - before, entries);
    (void)!write(pipe_fds[1], line.data(), line.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  char buffer[128] = {};
  (void)!read(pipe_fds[0], buffer, sizeof buffer - 1);
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  Figures f;
  std::sscanf(buffer, "%lf %ld %ld", &f.milliseconds, &f.added_kib, &f.entries);
  return f;
}

Figures measure_feedparser() {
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
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  Figures f;
  if (!pipe ||
      std::fscanf(pipe.get(), "%lf %ld %ld", &f.milliseconds, &f.added_kib, &f.entries) != 3) {
    std::fprintf(stderr, "python3-feedparser did not run (scripts/setup installs it)\n");
    return {};
  }
  return f;
}

void compare_with_feedparser() {
  const double feed_mib =
      static_cast<double>(std::filesystem::file_size(feed_path())) / (1024.0 * 1024.0);
  std::vector<Figures> runs;
  for (int i = 0; i < 5; ++i) runs.push_back(measure_ours());
  std::sort(runs.begin(), runs.end(),
            [](const Figures& a, const Figures& b) { return a.milliseconds < b.milliseconds; });
  const Figures ours = runs[runs.size() / 2];
  const Figures peer = measure_feedparser();
  std::printf(
      "\nParsing a %.1f MiB RSS feed of %d items (median of 5 runs for ours, one for the "
      "peer)\n",
      feed_mib, kItems);
  std::printf("| parser | entries | time (ms) | peak memory added (MiB) | memory / feed |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const auto& [name, f] :
       {std::pair<const char*, Figures>{"doroze", ours}, {"python3-feedparser", peer}}) {
    std::printf("| %s | %ld | %.1f | %.1f | %.2f |\n", name, f.entries, f.milliseconds,
                f.added_kib / 1024.0, f.added_kib / 1024.0 / feed_mib);
  }
  if (peer.milliseconds > 0 && ours.milliseconds > 0) {
    std::printf("speed-up: %.0fx\n", peer.milliseconds / ours.milliseconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compare_with_feedparser();
  std::filesystem::remove(feed_path());
  return 0;
}
