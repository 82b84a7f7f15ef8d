// Writes the front end's generated bindings: doroze-bindgen <output folder>
// (the folder is ui/src/lib/generated; a test checks that the committed files are what it writes).
#include <filesystem>
#include <fstream>
#include <iostream>

#include "commands/bindings.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: doroze-bindgen <output folder>\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  for (const doroze::GeneratedFile& file : doroze::generated_files()) {
    std::ofstream(out / file.name, std::ios::binary) << file.generate();
  }
  return 0;
}
