// YAML viewer figure: a 20 MB single-document file checked by parse_yaml (libyaml events built
// into a generic value with duplicate-key checks) against libyaml's own event parse of the same
// text in the same run.
//
// Usage: bench_yaml [MB]   (default 20)

#include <yaml.h>

#include <cstdio>
#include <random>
#include <string>

#include "formats/parsers.hpp"
#include "parser_bench_support.hpp"

namespace {

// The fixed seed gives the same text on each run of the program. The size is tested only between
// entries, so the last service is complete and the text ends slightly past `target`.
std::string generate(std::size_t target) {
  std::mt19937 rng(11);
  const char* words[] = {"alpha", "beta", "gamma", "delta", "café", "eta", "zeta"};
  const auto word = [&] { return words[rng() % 7]; };
  std::string out = "services:\n";
  for (std::size_t i = 0; out.size() < target; ++i) {
    // The running number keeps the service keys unique, which the duplicate-key check of
    // parse_yaml needs to accept the text.
    out += "  service" + std::to_string(i) + ":\n";
    out += "    image: registry/" + std::string(word()) + ":" + std::to_string(rng() % 100) + "\n";
    out += "    replicas: " + std::to_string(rng() % 10) + "\n";
    out += "    enabled: " + std::string(rng() % 2 ? "true" : "false") + "\n";
    out += "    ports: [" + std::to_string(rng() % 65536) + ", " + std::to_string(rng() % 65536) +
           "]\n";
    out += "    env:\n";
    // Quotes are required here: the value contains a colon followed by a space, which a plain
    // scalar cannot hold.
    out += "      - name: " + std::string(word()) + "\n        value: \"" + word() + ": quoted\"\n";
    out += "      - name: LEVEL\n        value: '" + std::to_string(rng() % 5) + "'\n";
    out += "    description: >\n      " + std::string(word()) + " " + word() + " " + word() + "\n";
  }
  return out;
}

// Pulls events one by one and drops them, building no value, which makes it the floor for
// parse_yaml. The parser reads straight from `text`, which must stay alive until the end.
void libyaml_events(const std::string& text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  yaml_event_t event;
  for (;;) {
    if (!yaml_parser_parse(&parser, &event)) std::abort();
    // Read before the delete, which clears the event along with its type.
    const bool end = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    if (end) break;
  }
  yaml_parser_delete(&parser);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 20;
  const std::string content = generate(megabytes * 1024 * 1024);

  const double events_ms = bench::best_ms(3, [&] { libyaml_events(content); });
  // The parsed value is destroyed inside the lambda, so freeing it counts towards the time.
  const double parse_ms = bench::best_ms(3, [&] {
    auto parsed = doroze::parse_yaml(content, "a.yaml");
    if (!parsed) std::abort();
  });
  // Parses once more in a child, so the memory of the timed runs above does not set the peak.
  const long long peak = bench::child_peak_bytes([&] {
    auto parsed = doroze::parse_yaml(content, "a.yaml");
    if (!parsed) std::abort();
  });
  std::printf("input: %.1f MiB YAML\n", bench::mib(content.size()));
  std::printf("libyaml event parse: %8.1f ms\n", events_ms);
  std::printf("parse_yaml:          %8.1f ms   (%.2fx libyaml)   peak %.1f MiB\n", parse_ms,
              parse_ms / events_ms, bench::mib(peak));
  return 0;
}
