// Peer of the JSON row of bench_open_file: simdjson parses a whole file into its document and
// writes it out again as JSON text (its writer has no indentation).
//
// Usage: peer_simdjson FILE
#include <simdjson.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  simdjson::padded_string text;
  if (simdjson::padded_string::load(argv[1]).get(text)) return 1;
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  if (parser.parse(text).get(document)) return 1;
  const std::string written = simdjson::to_string(document);
  std::fwrite(written.data(), 1, written.size(), stdout);
  return std::fflush(stdout) != 0 ? 1 : 0;
}
