// Peer of the Markdown row of bench_open_file: md4c's own HTML renderer on a whole file, the
// HTML written to standard output as it is rendered.
//
// Usage: peer_md4c_html FILE
#include <md4c-html.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return 1;
  const int failed = md_html(
      text.data(), static_cast<MD_SIZE>(text.size()),
      [](const MD_CHAR* chunk, MD_SIZE size, void*) { std::fwrite(chunk, 1, size, stdout); },
      nullptr, MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS, 0);
  return failed || std::fflush(stdout) != 0 ? 1 : 0;
}
