// UTF-8 check figures on text held in memory (1 GiB by default): the one validator as every
// reader calls it (check_utf8, on the kernel this processor runs), simdjson's portable kernel
// (what a processor without vector units gets), and the exact byte-at-a-time decoder that only
// words a fault once the validator has said no.
//
// Usage: bench_utf8 [MiB]   (default 1024)

#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "parser_bench_support.hpp"
#include "support/utf8.hpp"

namespace {

std::string repeated(std::string_view piece, std::size_t target) {
  std::string text;
  text.reserve(target);
  while (text.size() + piece.size() <= target) text += piece;
  return text;
}

void report(const char* input, const std::string& text) {
  const auto* fallback = simdjson::get_available_implementations()["fallback"];
  const auto row = [&](const char* what, double ms) {
    std::printf("%-6s %-28s %9.1f ms %7.2f GiB/s\n", input, what, ms,
                bench::mib(text.size()) / 1024.0 / (ms / 1000.0));
  };
  row("check_utf8", bench::best_ms(5, [&] {
        if (!doroze::check_utf8(text)) std::abort();
      }));
  row("portable kernel", bench::best_ms(3, [&] {
        if (!fallback->validate_utf8(text.data(), text.size())) std::abort();
      }));
  row("exact decoder", bench::best_ms(3, [&] {
        doroze::Utf8Fault fault;
        if (doroze::find_utf8_fault(text, fault)) std::abort();
      }));
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mebibytes = argc > 1 ? std::stoul(argv[1]) : 1024;
  const std::size_t target = mebibytes * 1024 * 1024;
  std::printf("input: %zu MiB each; kernel: %s\n", mebibytes,
              simdjson::get_active_implementation()->name().c_str());
  report("ascii", repeated("The quick brown fox jumps over the lazy dog, 0123456789.\n", target));
  report("mixed", repeated("Gr\xC3\xBC\xC3\x9F"
                           "e aus K\xC3\xB6ln, \xE4\xB8\x96\xE7\x95\x8C "
                           "\xF0\x9F\x98\x80 and plain words around them.\n",
                           target));
  return 0;
}
