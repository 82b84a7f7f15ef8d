// A record written straight to text from its table, against building its tree and writing that
// with the JSON library, on large values: a CSV document's content (many short cells) and a
// Markdown document's (one long HTML text), compact and pretty.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "formats/parsed_content.hpp"
#include "support/codec.hpp"

namespace {

doroze::ParsedContent csv_content() {
  doroze::CsvContent csv;
  csv.headers = {"id", "name", "city", "note"};
  for (int i = 0; i < 100000; ++i) {
    csv.rows.push_back(
        {std::to_string(i), fmt::format("Person {}", i), "Zürich", "said \"hello\"\tand left"});
  }
  csv.row_count = static_cast<std::uint32_t>(csv.rows.size());
  csv.column_count = 4;
  return csv;
}

doroze::ParsedContent markdown_content() {
  doroze::MarkdownContent md;
  for (int i = 0; i < 20000; ++i) {
    md.html += fmt::format(
        "<h2 id=\"s{0}\">Section {0}</h2>\n<p>Text with “quotes” and <a href=\"#s{0}\">links</a>."
        "</p>\n",
        i);
  }
  return md;
}

const doroze::ParsedContent& content(std::int64_t which) {
  static const doroze::ParsedContent csv = csv_content();
  static const doroze::ParsedContent md = markdown_content();
  return which == 0 ? csv : md;
}

// Arguments: document (0 CSV, 1 Markdown), form (0 compact, 1 pretty).
void BM_TextFromTable(benchmark::State& state) {
  const doroze::ParsedContent& value = content(state.range(0));
  const bool pretty = state.range(1) != 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const std::string text = pretty ? doroze::to_pretty(value) : doroze::to_compact(value);
    bytes += static_cast<std::int64_t>(text.size());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(bytes);
}

void BM_TreeThenLibrary(benchmark::State& state) {
  const doroze::ParsedContent& value = content(state.range(0));
  const bool pretty = state.range(1) != 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const doroze::Json tree = doroze::to_json(value);
    const std::string text = pretty ? doroze::to_pretty(tree) : doroze::to_compact(tree);
    bytes += static_cast<std::int64_t>(text.size());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_TextFromTable)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeThenLibrary)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
