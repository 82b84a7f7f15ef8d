// Renders Markdown files as the program opens them, for the corpus comparison with cmark-gfm
// (bench/markdown_corpus.py):
//   doroze-markdown-tool OUT_DIR < PATHS   each path of stdin (one a line) rendered through the
//                                          Markdown handler into OUT_DIR/<line number>.html;
//                                          a file that fails gets OUT_DIR/<line number>.error
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <variant>

#include "formats/registry.hpp"
#include "support/files.hpp"

int main(int argc, char** argv) {
  using namespace doroze;
  if (argc != 2) {
    std::cerr << "usage: doroze-markdown-tool OUT_DIR < PATHS\n";
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  const FormatRegistry registry = new_format_registry();
  const FormatHandler* markdown = detect_format(registry, "document.md");
  std::string path;
  for (std::size_t index = 0; std::getline(std::cin, path); ++index) {
    const std::string name = std::to_string(index);
    auto bytes = read_regular_file(path);
    if (!bytes) {
      std::ofstream(out_dir / (name + ".error")) << bytes.error();
      continue;
    }
    auto parsed = markdown->parse(*bytes, path);
    if (!parsed || !std::holds_alternative<MarkdownContent>(*parsed)) {
      std::ofstream(out_dir / (name + ".error")) << (parsed ? "not Markdown" : parsed.error());
      continue;
    }
    std::ofstream(out_dir / (name + ".html"), std::ios::binary)
        << std::get<MarkdownContent>(*parsed).html;
  }
  return 0;
}
