// CSV viewer figure: a 1 GiB file held in memory answers its header and first 5,000 rows;
// the cap stops the read, so the cost is the whole-content UTF-8 check plus those rows.
//
// Usage: bench_csv [MiB]   (default 1024)

#include <cstdio>
#include <string>

#include "formats/parsers.hpp"
#include "parser_bench_support.hpp"

int main(int argc, char** argv) {
  const std::size_t mebibytes = argc > 1 ? std::stoul(argv[1]) : 1024;
  const std::size_t target = mebibytes * 1024 * 1024;
  std::string content = "id,name,city,amount,note\n";
  content.reserve(target + 128);
  const std::string row = "123456,Jane Doe,\"Paris, France\",1234.56,\"a \"\"quoted\"\" note\"\n";
  while (content.size() + row.size() <= target) content += row;

  std::uint32_t rows = 0;
  const double parse_ms = bench::best_ms(5, [&] {
    auto parsed = doroze::parse_csv(content, "big.csv");
    if (!parsed) std::abort();
    rows = std::get<doroze::CsvContent>(*parsed).row_count;
  });
  std::printf("input: %.1f MiB CSV; rows answered: %u\n", bench::mib(content.size()), rows);
  std::printf("parse_csv, first 5,000 rows: %.1f ms\n", parse_ms);
  return 0;
}
