// scan_directory against a generated library: 20,000 Markdown files in 2,000 folders (about
// 200 MB), timed beside `find DIR -type f -exec cat {} + > /dev/null` on the same tree with a
// warm cache; then the peak memory of a scan with and without a 2 GB text file in the tree.
//
//   bench_scan [folder]   (default: a fresh folder under the temporary folder, removed after)
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "formats/registry.hpp"
#include "support/json.hpp"
#include "tree/scan.hpp"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Three counts multiply to the size of the tree, 20 * 100 * 10 = 20,000 files, and main prints its
// totals from the same constants.
constexpr int kTopFolders = 20;
constexpr int kSubFolders = 100;  // per top folder: 2,000 folders
constexpr int kFilesPerFolder = 10;
constexpr std::size_t kFileBytes = 10 * 1024;

// Appends whole 65-byte lines while the sum stays below kFileBytes, so each text ends between
// 10,175 and 10,239 bytes; the number in the heading keeps the texts distinct.
std::string document_text(int n) {
  std::string text =
      fmt::format("# Document {}\n\nA paragraph with some accents: café, naïve.\n\n", n);
  const std::string line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do.\n";
  while (text.size() + line.size() < kFileBytes) text += line;
  return text;
}

void generate(const fs::path& root) {
  // Runs on across folders while the file names restart at note-00 in each:
  // area-01/topic-000/note-00.md holds document 1000.
  int n = 0;
  for (int t = 0; t < kTopFolders; ++t) {
    for (int s = 0; s < kSubFolders; ++s) {
      const fs::path folder = root / fmt::format("area-{:02}", t) / fmt::format("topic-{:03}", s);
      fs::create_directories(folder);
      for (int f = 0; f < kFilesPerFolder; ++f) {
        // The temporary stream closes at the end of the statement, so only one file is open at a
        // time.
        std::ofstream(folder / fmt::format("note-{:02}.md", f), std::ios::binary)
            << document_text(n++);
      }
    }
  }
}

double seconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts the times and takes the middle one, index 3 of 7, so a single slow run does not shift the
// figure. `runs` must be at least 1.
double median_of(int runs, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(seconds(run));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::size_t scan_once(const doroze::FormatRegistry& registry, const fs::path& root) {
  const std::vector<std::string> enabled{"markdown"};
  auto nodes = doroze::build_tree(root.string(), registry, enabled);
  if (!nodes) {
    fmt::print(stderr, "scan failed: {}\n", nodes.error());
    std::exit(1);
  }
  // The tree is also turned into JSON text, so the timings and peaks of a scan include that work.
  return doroze::to_compact(doroze::to_json(*nodes)).size();
}

// Peak resident memory (KiB) of a child process that scans once.
long scan_peak_kib(const doroze::FormatRegistry& registry, const fs::path& root) {
  // A process's peak never falls again, so each measurement needs its own child; within one
  // process the second scan would report at least the first one's peak.
  const pid_t child = ::fork();
  if (child == 0) {
    scan_once(registry, root);
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root;
  bool owned = false;
  if (argc > 1) {
    root = argv[1];
  } else {
    // mkdtemp writes the chosen name over the X's, so the string must be modifiable and becomes
    // the root afterwards.
    std::string pattern = (fs::temp_directory_path() / "doroze-scan-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    root = pattern;
    owned = true;
  }
  const fs::path tree = root / "library";
  // A folder given by the caller keeps its tree, and a later run on it skips the generation.
  if (!fs::exists(tree)) {
    fmt::print("generating {} files in {} folders under {} ...\n",
               kTopFolders * kSubFolders * kFilesPerFolder, kTopFolders * kSubFolders,
               tree.string());
    generate(tree);
  }
  const auto registry = doroze::new_format_registry();
  // Doubled braces are fmt's escape: the shell sees a plain {} for find.
  const std::string find_cat =
      fmt::format("find '{}' -type f -exec cat {{}} + > /dev/null", tree.string());

  // Warm the cache with both.
  if (std::system(find_cat.c_str()) != 0) return 1;
  const std::size_t json_bytes = scan_once(registry, tree);

  constexpr int kRuns = 7;
  const double cat_time = median_of(kRuns, [&] {
    if (std::system(find_cat.c_str()) != 0) std::exit(1);
  });
  const double scan_time = median_of(kRuns, [&] { scan_once(registry, tree); });
  fmt::print("find -exec cat : {:8.1f} ms (median of {})\n", cat_time * 1e3, kRuns);
  fmt::print("scan_directory : {:8.1f} ms (median of {}), {} bytes of JSON\n", scan_time * 1e3,
             kRuns, json_bytes);
  fmt::print("ratio          : {:8.2f} (goal: at most 1.5)\n", scan_time / cat_time);

  // Must come before huge.md is written, as this is the baseline without it.
  const long small_peak = scan_peak_kib(registry, tree);
  const fs::path big = tree / "area-00" / "huge.md";
  {
    // The enclosing block closes the stream, so the whole file is written out before cat and the
    // scans read it.
    std::ofstream out(big, std::ios::binary);
    const std::string block = document_text(0).substr(0, 8192);
    // 2^31 bytes in 8,192-byte blocks make 262,144 writes. The size_t operand matters: 2 << 30
    // does not fit in a 32-bit int.
    for (std::size_t written = 0; written < (std::size_t{2} << 30); written += block.size()) {
      out << block;
    }
  }
  std::system(fmt::format("cat '{}' > /dev/null", big.string()).c_str());
  const double big_time = seconds([&] { scan_once(registry, tree); });
  const long big_peak = scan_peak_kib(registry, tree);
  // Takes a kept tree back to its generated files, so the next run's timings do not include the
  // big one.
  fs::remove(big);
  fmt::print(
      "peak memory    : {} KiB without, {} KiB with a 2 GB text file (that scan: {:.1f} ms)\n",
      small_peak, big_peak, big_time * 1e3);

  if (owned) fs::remove_all(root);
  return 0;
}
