#pragma once
// One measurement in a child process of its own, so that the memory it adds at its peak is
// its own and not the benchmark's: the time `work` takes, the resident memory it adds, and the
// number it answers (entries parsed, 1 for a success).

#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace doroze::bench {

struct ChildFigures {
  double milliseconds = 0;
  long added_kib = 0;  // peak resident memory added by the work
  long answer = 0;
};

inline long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

template <class Work>
ChildFigures in_child(Work&& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const long before = max_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    const long answer = static_cast<long>(work());
    const auto stop = std::chrono::steady_clock::now();
    const std::string line =
        fmt::format("{} {} {}\n", std::chrono::duration<double, std::milli>(stop - start).count(),
                    max_rss_kib() - before, answer);
    (void)!write(pipe_fds[1], line.data(), line.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  char buffer[128] = {};
  (void)!read(pipe_fds[0], buffer, sizeof buffer - 1);
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  ChildFigures f;
  std::sscanf(buffer, "%lf %ld %ld", &f.milliseconds, &f.added_kib, &f.answer);
  return f;
}

// The median and the range of several runs, of the time and of the memory each on its own.
struct Spread {
  ChildFigures median, least, most;
};

inline Spread spread_of(std::vector<ChildFigures> runs) {
  if (runs.empty()) return {};
  const auto by_time = [](const ChildFigures& a, const ChildFigures& b) {
    return a.milliseconds < b.milliseconds;
  };
  const auto by_memory = [](const ChildFigures& a, const ChildFigures& b) {
    return a.added_kib < b.added_kib;
  };
  std::sort(runs.begin(), runs.end(), by_time);
  Spread spread{runs[runs.size() / 2], runs.front(), runs.back()};
  std::sort(runs.begin(), runs.end(), by_memory);
  spread.median.added_kib = runs[runs.size() / 2].added_kib;
  spread.least.added_kib = runs.front().added_kib;
  spread.most.added_kib = runs.back().added_kib;
  return spread;
}

// "time [least-most] | memory [least-most]", in milliseconds and MiB.
inline std::string spread_cells(const Spread& s) {
  return fmt::format("{:.1f} [{:.1f}-{:.1f}] | {:.1f} [{:.1f}-{:.1f}]", s.median.milliseconds,
                     s.least.milliseconds, s.most.milliseconds, s.median.added_kib / 1024.0,
                     s.least.added_kib / 1024.0, s.most.added_kib / 1024.0);
}

}  // namespace doroze::bench
