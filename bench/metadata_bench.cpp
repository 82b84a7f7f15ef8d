// record_file_open against a store of 10,000 records: one opening plus the full rewrite of
// metadata.json (atomic replace with fsync), as the command does it.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>

#include "metadata/store.hpp"
#include "support/files.hpp"

namespace {
namespace fs = std::filesystem;

struct BenchDir {
  BenchDir() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string,
    // and path takes its value only afterwards.
    std::string pattern = (fs::temp_directory_path() / "doroze-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~BenchDir() {
    // With an error code remove_all reports failure instead of throwing, since an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// The number appears whole in the file name, so different numbers give different paths: 537 gives
// folder-037/document-00537.md.
std::string document(int i) {
  return fmt::format("/home/reader/Documents/Library/folder-{:03}/document-{:05}.md", i % 500, i);
}

doroze::DorozeMetaStore store_of(const fs::path& file, int records) {
  doroze::DorozeMetaStore::Records map;
  for (int i = 0; i < records; ++i) {
    // Values vary with the index: record 49 gets 9 and true, record 47 gets 7 and false.
    map[document(i)] = {
        "2026-12-01T10:00:00.123456789+00:00", static_cast<std::uint32_t>(i % 40), {}, i % 7 == 0};
  }
  return doroze::DorozeMetaStore(file, std::move(map), false);
}

void BM_RecordFileOpen(benchmark::State& state) {
  // Declared before the store, so the folder is removed only after the store is destroyed.
  BenchDir dir;
  const int records = static_cast<int>(state.range(0));
  auto store = store_of(dir.path / "metadata.json", records);
  int n = 0;
  for (auto _ : state) {
    // 37 shares no factor with 10,000, so all records are visited before one repeats: 0, 37, 74,
    // and at n = 271, 10027 % 10000 = 27.
    auto done = doroze::record_open(store, document((n++ * 37) % records));
    if (!done) state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(BM_RecordFileOpen)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SerializeMetadata(benchmark::State& state) {
  BenchDir dir;
  const auto store = store_of(dir.path / "metadata.json", static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(doroze::serialize_metadata(store.records()));
}
void BM_AtomicReplaceOfTheFile(benchmark::State& state) {
  BenchDir dir;
  const auto store = store_of(dir.path / "metadata.json", static_cast<int>(state.range(0)));
  // Serialized once before the loop, so the timing covers the replacement alone.
  const std::string text = doroze::serialize_metadata(store.records());
  for (auto _ : state) {
    if (!doroze::atomic_replace(store.file(), text)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_AtomicReplaceOfTheFile)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SerializeMetadata)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
