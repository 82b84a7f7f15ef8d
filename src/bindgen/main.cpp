// Writes the front end's generated bindings: doroze-bindgen <output folder>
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
  std::ofstream(out / "types.ts", std::ios::binary) << doroze::generate_types_ts();
  std::ofstream(out / "commands.ts", std::ios::binary) << doroze::generate_commands_ts();
  return 0;
}
