// JSON viewer figures: parsing a 50 MB document and building its value, and the whole
// render (parse, build, pretty text), against `jq . FILE > /dev/null` on the same file in the
// same run; and the peak memory of each, measured in a child process holding only the input.
//
// Usage: bench_json [MB]   (default 50)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "formats/json_document.hpp"
#include "formats/parsers.hpp"
#include "parser_bench_support.hpp"
#include "support/folders.hpp"

namespace {

// Records of the kind an API dump holds: numbers, strings with escapes and non-ASCII text,
// nested objects and arrays, keys not in sorted order.
std::string generate(std::size_t target) {
  std::mt19937 rng(7);
  const char* words[] = {"alpha",
                         "beta",
                         "gamma",
                         "delta",
                         "caf\\u00e9",
                         "na\\\"ive",
                         "line\\nbreak",
                         "Gr\xC3\xB6\xC3\x9F"
                         "e",
                         "zeta",
                         "theta"};
  const auto word = [&] { return words[rng() % 10]; };
  std::string out = "[";
  for (std::size_t i = 0; out.size() < target; ++i) {
    if (i > 0) out += ",";
    out += "{\"id\":" + std::to_string(i) + ",\"name\":\"" + word() + std::to_string(i) +
           "\",\"score\":" + std::to_string((rng() % 1000000) / 1000.0) + ",\"tags\":[\"" + word() +
           "\",\"" + word() + "\"],\"active\":" + (rng() % 2 ? "true" : "false") +
           ",\"nested\":{\"x\":" + std::to_string(static_cast<int>(rng() % 2000000) - 1000000) +
           ",\"y\":null,\"z\":[1.5,2,3e-5]},\"description\":\"" + word() + " " + word() + " " +
           word() + " " + word() + "\"}";
  }
  out += "]";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 50;
  const std::string content = generate(megabytes * 1024 * 1024);
  const auto file = doroze::temp_dir() / "doroze-bench-json.json";
  std::ofstream(file, std::ios::binary) << content;

  std::size_t raw_size = 0;
  const double parse_ms = bench::best_ms(3, [&] {
    auto doc = doroze::jsondoc::parse(content);
    if (!doc) std::abort();
  });
  const double render_ms = bench::best_ms(3, [&] {
    auto parsed = doroze::render_json(content, "a.json");
    if (!parsed) std::abort();
    raw_size = std::get<doroze::JsonContent>(*parsed).raw.size();
  });
  const double jq_ms = bench::command_ms(3, "jq . '" + file.string() + "' > /dev/null");

  const long long idle_peak = bench::child_peak_bytes([] {});
  const long long parse_peak = bench::child_peak_bytes([&] {
    auto doc = doroze::jsondoc::parse(content);
    if (!doc) std::abort();
  });
  const long long render_peak = bench::child_peak_bytes([&] {
    auto parsed = doroze::render_json(content, "a.json");
    if (!parsed) std::abort();
  });
  std::filesystem::remove(file);

  const double size = static_cast<double>(content.size());
  std::printf("input: %.1f MiB JSON, pretty text %.1f MiB\n", bench::mib(content.size()),
              bench::mib(raw_size));
  std::printf("parse + build value:  %8.1f ms   peak %.1f MiB (%.2fx the file)\n", parse_ms,
              bench::mib(parse_peak), parse_peak / size);
  std::printf("render_json (+ text): %8.1f ms   peak %.1f MiB (%.2fx the file)\n", render_ms,
              bench::mib(render_peak), render_peak / size);
  std::printf("jq . > /dev/null:     %8.1f ms\n", jq_ms);
  std::printf("process baseline peak %.1f MiB (input held: %.1f MiB)\n", bench::mib(idle_peak),
              bench::mib(content.size()));
  std::printf("parse+build / jq: %.2f   render / jq: %.2f\n", parse_ms / jq_ms, render_ms / jq_ms);
  return 0;
}
