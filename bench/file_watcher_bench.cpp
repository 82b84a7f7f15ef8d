// Latency from a file's creation to its file_event, and the throughput of a burst of files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/watch/file_watcher.hpp"

namespace {

namespace fs = std::filesystem;

// emit counts only payloads whose kind is "Created", and wait_for blocks the benchmark thread, so
// events have to arrive on another thread. The count is never reset: callers wait for the total
// made so far.
class CountingSink final : public doroze::EventSink {
 public:
  void emit(std::string_view, const doroze::Json& payload) override {
    if (payload["kind"] != "Created") return;
    std::lock_guard lock(mutex_);
    ++created_;
    changed_.notify_all();
  }
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so events that came in before the wait still count.
    changed_.wait(lock, [&] { return created_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t created_ = 0;
};

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "doroze-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
};

void BM_CreateToEvent(benchmark::State& state) {
  Folder folder;
  // Declared after the folder, so the sink and watcher handles are released before the directory
  // is removed.
  auto sink = std::make_shared<CountingSink>();
  auto watcher = doroze::FileWatcher::start(sink, {folder.path});
  std::size_t made = 0;
  for (auto _ : state) {
    // The temporary stream creates an empty file and closes it within the statement. The first
    // pass makes f0, raises made to 1 and waits for a count of 1.
    std::ofstream(folder.path / ("f" + std::to_string(made++)));
    sink->wait_for(made);
  }
}
BENCHMARK(BM_CreateToEvent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BurstOfFiles(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Folder folder;
    // A fresh sink starts at 0, so files is the right total in each iteration.
    auto sink = std::make_shared<CountingSink>();
    auto watcher = doroze::FileWatcher::start(sink, {folder.path});
    state.ResumeTiming();
    for (std::size_t i = 0; i < files; ++i) std::ofstream(folder.path / ("f" + std::to_string(i)));
    sink->wait_for(files);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files));
}
BENCHMARK(BM_BurstOfFiles)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
