#pragma once
// What the feed benches share: the spread each case reports (median, minimum and maximum of
// single runs), the CPU time of the whole process, and a main that takes the bench's own
// options off the command line and lets the cases take turns (random interleaving), so the
// machine's load falls on every case alike.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace doroze::bench {

inline void add_spread(benchmark::internal::Benchmark* bench, int repetitions) {
  bench->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->UseRealTime()
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
      });
}

// CPU time of the whole process (every thread), in milliseconds.
inline double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the registered cases; `own_option` takes each argument first and answers whether it
// was the bench's own. `before_run` prints what the figures are measured under.
inline int run_feed_benches(int argc, char** argv,
                            const std::function<bool(std::string_view)>& own_option,
                            const std::function<void()>& before_run = {}) {
  std::vector<char*> args;
  bool interleaving = false;
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i > 0 && own_option(arg)) continue;
    interleaving = interleaving || arg.starts_with("--benchmark_enable_random_interleaving");
    args.push_back(argv[i]);
  }
  if (!interleaving) args.push_back(interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (before_run) before_run();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace doroze::bench
