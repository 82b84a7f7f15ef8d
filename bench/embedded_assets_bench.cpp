// Cost of answering a page request from the embedded table: every request decompresses anew.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "app/assets/embedded_assets.hpp"

namespace {

using doroze::EmbeddedAsset;
using doroze::EmbeddedAssetStore;

// Ranks entries by their stored size, not by the size of the body they resolve to; on a tie the
// first in table order wins. The table must hold at least one entry, because the result of
// max_element is dereferenced unchecked.
const EmbeddedAsset& largest_entry() {
  const auto entries = doroze::embedded_asset_table().assets;
  return *std::max_element(entries.begin(), entries.end(),
                           [](const EmbeddedAsset& a, const EmbeddedAsset& b) {
                             return a.stored.size() < b.stored.size();
                           });
}

void BM_ResolveStartPage(benchmark::State& state) {
  // Built outside the loop, so the timings cover resolve alone.
  const EmbeddedAssetStore store(doroze::embedded_asset_table());
  for (auto _ : state) benchmark::DoNotOptimize(store.resolve("/"));
}
BENCHMARK(BM_ResolveStartPage);

void BM_ResolveLargestFile(benchmark::State& state) {
  const EmbeddedAssetStore store(doroze::embedded_asset_table());
  const EmbeddedAsset& entry = largest_entry();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response = store.resolve(entry.key);
    // Sums the size of the bodies answered, so the reported throughput is per byte delivered,
    // while the label below gives the stored size of the same entry.
    bytes += response->body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetLabel(std::string(entry.key) + ", " + std::to_string(entry.stored.size()) + " stored");
}
BENCHMARK(BM_ResolveLargestFile);

void BM_MissingScriptFallsBackToStartPage(benchmark::State& state) {
  const EmbeddedAssetStore store(doroze::embedded_asset_table());
  for (auto _ : state) benchmark::DoNotOptimize(store.resolve("/assets/missing-00000000.js"));
}
BENCHMARK(BM_MissingScriptFallsBackToStartPage);

}  // namespace

BENCHMARK_MAIN();
