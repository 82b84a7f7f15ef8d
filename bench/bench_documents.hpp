#pragma once
// The documents the benchmarks open, generated at run time: structured Markdown notes, a large
// CSV table and a pretty-printed JSON dump. The answers' guard test opens smaller ones of the
// same kind, so every generator is deterministic for its size and seed.

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A document with the structure of real notes: headings, paragraphs with
// inline markup, lists and task lists, tables, fenced code, block quotes and
// footnotes.
inline std::string markdown_document(std::size_t target_bytes, unsigned seed) {
  std::mt19937 rng(seed);
  const std::vector<std::string_view> words = {
      "reader", "library", "markdown", "folder", "note",   "table",  "render", "quick",
      "brown",  "fox",     "jumps",    "over",   "lazy",   "dog",    "Größe",  "café",
      "naïve",  "data",    "value",    "column", "server", "client", "stream", "event"};
  const auto word = [&] { return words[rng() % words.size()]; };
  const auto sentence = [&](std::string& out, int count) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += ' ';
      switch (rng() % 14) {
        case 0:
          out += "*";
          out += word();
          out += "*";
          break;
        case 1:
          out += "**";
          out += word();
          out += "**";
          break;
        case 2:
          out += "`";
          out += word();
          out += "()`";
          break;
        case 3:
          out += "[";
          out += word();
          out += "](https://example.com/";
          out += word();
          out += ")";
          break;
        case 4:
          out += "~~";
          out += word();
          out += "~~";
          break;
        case 5:
          out += "&amp;";
          break;
        default:
          out += word();
          break;
      }
    }
    out += '.';
  };

  std::string doc;
  doc.reserve(target_bytes + 4096);
  doc += "---\ntitle: \"Generated notes\"\ndate: 2024-05-01\ntags: [bench, markdown]\n---\n\n";
  unsigned footnote = 0;
  while (doc.size() < target_bytes) {
    switch (rng() % 9) {
      case 0:
        doc.append(1 + rng() % 4, '#');
        doc += ' ';
        sentence(doc, 2 + rng() % 4);
        doc += "\n\n";
        break;
      case 1:
      case 2:
        sentence(doc, 20 + rng() % 40);
        if (rng() % 3 == 0) {
          ++footnote;
          doc += "[^n" + std::to_string(footnote) + "]";
          doc += "\n\n[^n" + std::to_string(footnote) + "]: ";
          sentence(doc, 8);
        }
        doc += "\n\n";
        break;
      case 3:
        for (unsigned i = 0, n = 3 + rng() % 5; i < n; ++i) {
          doc += rng() % 3 == 0 ? (rng() % 2 ? "- [x] " : "- [ ] ") : "- ";
          sentence(doc, 4 + rng() % 8);
          doc += '\n';
        }
        doc += '\n';
        break;
      case 4: {
        doc += "| Name | Value | Note |\n|:-----|------:|:----:|\n";
        for (unsigned i = 0, n = 4 + rng() % 12; i < n; ++i) {
          doc += "| ";
          doc += word();
          doc += " | " + std::to_string(rng() % 100000) + " | ";
          sentence(doc, 3);
          doc += " |\n";
        }
        doc += '\n';
        break;
      }
      case 5:
        doc += "```cpp\n";
        for (unsigned i = 0, n = 3 + rng() % 10; i < n; ++i) {
          doc += "auto ";
          doc += word();
          doc +=
              " = compute(\"" + std::string(word()) + "\", " + std::to_string(rng() % 100) + ");\n";
        }
        doc += "```\n\n";
        break;
      case 6:
        doc += "> ";
        sentence(doc, 15);
        doc += "\n> ";
        sentence(doc, 10);
        doc += "\n\n";
        break;
      case 7:
        for (unsigned i = 1, n = 2 + rng() % 4; i <= n; ++i) {
          doc += std::to_string(i) + ". ";
          sentence(doc, 6);
          doc += '\n';
        }
        doc += '\n';
        break;
      default:
        sentence(doc, 10);
        doc += "\n";
        sentence(doc, 10);
        doc += "\n\n";
        break;
    }
  }
  return doc;
}

// A CSV table of `target_bytes` or a little less: an id, names and cities with non-ASCII
// letters, quoted fields with delimiters and doubled quotes, amounts and dates. Written in
// pieces, so that a file of a gigabyte never needs its size in memory.
template <class Sink>
void csv_document(std::size_t target_bytes, Sink&& write) {
  std::mt19937 rng(11);
  const std::vector<std::string_view> names = {"Jane Doe", "Jürgen Groß", "Zoë Adams",
                                               "Li Wei",   "Ana María",   "O'Brien"};
  const std::vector<std::string_view> cities = {
      "\"Paris, France\"", "Zürich", "\"Austin, TX\"", "Kraków", "São Paulo", "Oslo"};
  std::string chunk = "id,name,city,amount,date,note\n";
  std::size_t written = 0;
  for (std::size_t id = 1;; ++id) {
    std::string row = std::to_string(id);
    row += ',';
    row += names[rng() % names.size()];
    row += ',';
    row += cities[rng() % cities.size()];
    row += ',' + std::to_string(rng() % 100000) + '.' + std::to_string(10 + rng() % 90);
    row += ",2024-" + std::to_string(1 + rng() % 12) + '-' + std::to_string(1 + rng() % 28);
    row += rng() % 4 == 0 ? ",\"a \"\"quoted\"\" note, with a comma\"\n" : ",plain note\n";
    if (written + chunk.size() + row.size() > target_bytes) break;
    chunk += row;
    if (chunk.size() >= (1u << 20)) {
      written += chunk.size();
      write(std::string_view(chunk));
      chunk.clear();
    }
  }
  written += chunk.size();
  write(std::string_view(chunk));
}

// A JSON array of API records of about `target_bytes`, pretty-printed with two spaces: nested
// objects and arrays, strings with escapes and non-ASCII text, integers, fractions, literals.
inline std::string json_document(std::size_t target_bytes) {
  std::mt19937 rng(7);
  const std::vector<std::string_view> words = {"alpha",
                                               "beta",
                                               "caf\\u00e9",
                                               "na\\\"ive",
                                               "line\\nbreak",
                                               "Gr\xC3\xB6\xC3\x9F"
                                               "e",
                                               "zeta",
                                               "theta",
                                               "tab\\there",
                                               "emoji \xF0\x9F\x99\x82"};
  const auto word = [&] { return words[rng() % words.size()]; };
  std::string out = "[\n";
  out.reserve(target_bytes + 4096);
  for (std::size_t i = 0; out.size() < target_bytes; ++i) {
    if (i > 0) out += ",\n";
    out += "  {\n    \"id\": " + std::to_string(i) + ",\n    \"name\": \"";
    out += word();
    out += " " + std::to_string(i) + "\",\n    \"score\": " + std::to_string(rng() % 100000) + "." +
           std::to_string(rng() % 1000) + ",\n    \"active\": ";
    out += rng() % 2 ? "true" : "false";
    out += ",\n    \"tags\": [\n      \"";
    out += word();
    out += "\",\n      \"";
    out += word();
    out +=
        "\"\n    ],\n    \"nested\": {\n      \"x\": " +
        std::to_string(static_cast<int>(rng() % 2000000) - 1000000) +
        ",\n      \"y\": null,\n      \"z\": [\n        1.5,\n        2,\n        3e-05\n      ]\n"
        "    },\n    \"description\": \"";
    for (int k = 0; k < 6; ++k) {
      if (k > 0) out += ' ';
      out += word();
    }
    out += "\"\n  }";
  }
  out += "\n]\n";
  return out;
}

}  // namespace bench
