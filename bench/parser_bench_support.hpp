#pragma once
// Small helpers shared by the parser benchmarks: best-of-N wall time, the peak resident memory
// of a piece of work run in a child process, and the wall time of an external command.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace bench {

// Milliseconds of the fastest of `runs` calls.
inline double best_ms(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
  }
  return best;
}

// Peak resident memory (bytes) of a child process that runs `work`, measured from a fresh
// fork so the parent's own allocations do not count beyond what the child touches.
inline long long child_peak_bytes(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status)) return -1;
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// Milliseconds of the fastest of `runs` runs of a shell command; negative when it fails.
inline double command_ms(int runs, const std::string& command) {
  bool ok = true;
  const double ms = best_ms(runs, [&] { ok = ok && std::system(command.c_str()) == 0; });
  return ok ? ms : -1;
}

inline double mib(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace bench
