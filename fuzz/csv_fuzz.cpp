// The CSV parser on arbitrary bytes, under both kinds of path.
#include <cstdint>
#include <string_view>

#include "format_fuzz_support.hpp"
#include "formats/parsers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The same bytes are parsed under each path, so one input exercises both.
  for (const char* path : {"a.csv", "a.tsv"}) {
    const auto answer = doroze::parse_csv(bytes, path);
    const auto* content = fuzz_support::check_answer(answer);
    if (content == nullptr) continue;
    const auto& csv = std::get<doroze::CsvContent>(*content);
    // However long the input, at most 5000 rows may come back, and both counts must match what is
    // held: no rows means row_count 0.
    fuzz_support::require(csv.rows.size() <= 5000 && csv.row_count == csv.rows.size() &&
                          csv.column_count == csv.headers.size());
  }
  return 0;
}
