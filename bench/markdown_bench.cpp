// Markdown parse-and-render figures: our parser against md4c's HTML renderer
// (in process) and the cmark-gfm command-line tool (as a child process), on
// generated structured documents of 1 MB and 20 MB, plus pathological inputs
// that must stay linear. Also the peak memory of our parser relative to the
// input, measured in a child process.
//
// Usage: bench_markdown [--quick]    (1 MB only, fewer repetitions)
//        bench_markdown --emit MB     (writes the generated document)

#include <md4c-html.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_documents.hpp"
#include "formats/registry.hpp"

namespace {

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// Processor time of the calling thread: steadier than wall time on a busy
// machine, and the work measured here never waits.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double timed(const std::function<void()>& work) {
  const double start = thread_seconds();
  work();
  return thread_seconds() - start;
}

// Best times of two pieces of work, run in turns so that both see the same
// machine.
std::pair<double, double> best_of_alternating(int runs, const std::function<void()>& first,
                                              const std::function<void()>& second) {
  double best_first = 1e300;
  double best_second = 1e300;
  for (int i = 0; i < runs; ++i) {
    best_first = std::min(best_first, timed(first));
    best_second = std::min(best_second, timed(second));
  }
  return {best_first, best_second};
}

// The whole parse of a Markdown file as opening it does: strict UTF-8, the
// frontmatter, the HTML and the table of contents.
std::size_t doroze_render(const std::string& text) {
  static const doroze::FormatRegistry registry = doroze::new_format_registry();
  auto parsed = doroze::detect_format(registry, "bench.md")->parse(text, "bench.md");
  if (!parsed) {
    std::cerr << "parse failed: " << parsed.error() << "\n";
    std::exit(1);
  }
  return std::get<doroze::MarkdownContent>(*parsed).html.size();
}

std::size_t md4c_render(const std::string& text) {
  std::string html;
  html.reserve(text.size() + text.size() / 4);
  md_html(
      text.data(), static_cast<MD_SIZE>(text.size()),
      [](const MD_CHAR* chunk, MD_SIZE size, void* out) {
        static_cast<std::string*>(out)->append(chunk, size);
      },
      &html, MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS, 0);
  return html.size();
}

// Processor time (user and system) of the cmark-gfm tool rendering `file`
// with the same extensions, its output discarded; negative when the tool is
// missing.
double cmark_gfm_seconds(const std::filesystem::path& file) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    execlp("cmark-gfm", "cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e",
           "tasklist", "-e", "footnotes", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long read_status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string_view(field).size());
  }
  return -1;
}

// Peak resident memory added by one parse, relative to the input size,
// measured in a fresh child process (the input counts: it is held throughout).
double peak_memory_ratio(const std::filesystem::path& file, std::size_t size) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const long before_kb = read_status_kb("VmRSS:");
    std::ifstream in(file, std::ios::binary);
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // Reset the high-water mark so that it covers the parse only.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    doroze_render(text);
    const long peak_kb = read_status_kb("VmHWM:");
    const double ratio =
        static_cast<double>(peak_kb - before_kb) * 1024.0 / static_cast<double>(size);
    if (write(pipe_fds[1], &ratio, sizeof ratio) != sizeof ratio) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  double ratio = -1;
  if (read(pipe_fds[0], &ratio, sizeof ratio) != sizeof ratio) ratio = -1;
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--emit") {
    // Writes the generated document of the given size in MB, for profiling.
    std::cout << bench::markdown_document(static_cast<std::size_t>(std::atof(argv[2]) * 1048576),
                                          42);
    return 0;
  }
  const bool quick = argc > 1 && std::string_view(argv[1]) == "--quick";
  const auto folder =
      std::filesystem::temp_directory_path() / ("doroze-md-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  std::printf("%-26s %10s %10s %10s %11s %9s %8s\n", "document", "size", "doroze", "md4c-html",
              "cmark-gfm", "vs best", "memory");
  std::vector<std::pair<std::string, std::size_t>> sizes = {{"structured 1 MB", 1u << 20}};
  if (!quick) sizes.emplace_back("structured 20 MB", 20u << 20);
  for (const auto& [name, size] : sizes) {
    const std::string doc = bench::markdown_document(size, 42);
    const auto file = folder / "doc.md";
    std::ofstream(file, std::ios::binary) << doc;
    const int runs = quick ? 3 : (size > (4u << 20) ? 5 : 15);
    const auto [ours, md4c] = best_of_alternating(
        runs, [&] { doroze_render(doc); }, [&] { md4c_render(doc); });
    double cmark = 1e300;
    for (int i = 0; i < (size > (4u << 20) ? 1 : 3); ++i)
      cmark = std::min(cmark, cmark_gfm_seconds(file));
    const double best = cmark > 0 ? std::min(md4c, cmark) : md4c;
    std::printf("%-26s %9.2fM %9.2fms %9.2fms %10.2fms %8.2fx %7.2fx\n", name.c_str(),
                doc.size() / 1048576.0, ours * 1e3, md4c * 1e3, cmark * 1e3, ours / best,
                peak_memory_ratio(file, doc.size()));
  }

  const std::vector<std::pair<std::string, std::string>> pathological = {
      {"![[]() x 200 KB", repeat("![[]()", 200 * 1024 / 6)},
      {"100,000 [ then ]", repeat("[", 100000) + "a" + repeat("]", 100000)},
      {"100,000 nested [a](", repeat("[a](", 100000)},
      {"100,000 * then *", repeat("*", 100000) + "a" + repeat("*", 100000)},
      {"100,000 nested *a _b", repeat("*a _b ", 50000) + repeat("b_ a* ", 50000)},
      {"10,000 nested quotes", repeat(">", 10000) + " a\n"},
      {"10,000 quote lines", repeat(repeat("> ", 100) + "a\n", 100)},
      {"10,000 nested lists",
       [] {
         std::string s;
         for (int i = 0; i < 10000; ++i)
           s += std::string(static_cast<std::size_t>(i % 200) * 2, ' ') + "- a\n";
         return s;
       }()},
      {"100,000 footnote refs", repeat("[^a]", 100000) + "\n\n[^a]: b\n"},
      {"100,000 `` runs", repeat("`a``", 100000)},
      {"100,000 heading braces", "# " + repeat("{}", 100000) + "\n"},
      {"100,000 <a href", repeat("<a href=\"", 100000)},
  };
  std::printf("\n%-26s %10s %10s %10s %11s\n", "pathological", "size", "doroze", "md4c-html",
              "cmark-gfm");
  for (const auto& [name, text] : pathological) {
    const auto file = folder / "patho.md";
    std::ofstream(file, std::ios::binary) << text;
    const auto [ours, md4c] = best_of_alternating(
        3, [&] { doroze_render(text); }, [&] { md4c_render(text); });
    const double cmark = quick ? -1 : cmark_gfm_seconds(file);
    std::printf("%-26s %9.1fK %9.2fms %9.2fms %10.2fms\n", name.c_str(), text.size() / 1024.0,
                ours * 1e3, md4c * 1e3, cmark * 1e3);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
