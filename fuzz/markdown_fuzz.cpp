// Feeds arbitrary bytes to the Markdown handler. Besides crashes, hangs and
// sanitizer reports, it checks what must hold for every valid text: the HTML
// is valid UTF-8 and every table-of-contents entry stands in it as a heading
// with its id; invalid UTF-8 is refused with the encoding error. The input
// ends right before an inaccessible page, so that a read past its end faults
// even in the uninstrumented Markdown library.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/markdown_slug.hpp"
#include "formats/registry.hpp"
#include "support/utf8.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

class GuardedBuffer {
 public:
  std::string_view place(const std::uint8_t* data, std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t needed = (size + page - 1) / page * page + page;
    if (needed > length_) {
      if (base_ != nullptr) munmap(base_, length_);
      void* mapped =
          mmap(nullptr, needed, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      require(mapped != MAP_FAILED);
      base_ = static_cast<char*>(mapped);
      length_ = needed;
      require(mprotect(base_ + length_ - page, page, PROT_NONE) == 0);
    }
    char* const end = base_ + length_ - page;
    if (size > 0) std::memcpy(end - size, data, size);
    return {end - size, size};
  }

 private:
  char* base_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const doroze::FormatRegistry registry = doroze::new_format_registry();
  static const doroze::FormatHandler* const handler = doroze::detect_format(registry, "fuzz.md");
  static GuardedBuffer buffer;
  const std::string_view bytes = buffer.place(data, size);

  auto parsed = handler->parse(bytes, "fuzz.md");
  if (!doroze::check_utf8(bytes)) {
    require(!parsed && parsed.error().rfind("encoding error: ", 0) == 0);
    return 0;
  }
  require(parsed.ok());
  const auto& content = std::get<doroze::MarkdownContent>(*parsed);
  require(doroze::check_utf8(content.html).ok());
  for (const auto& entry : content.toc) {
    require(entry.level >= 1 && entry.level <= 6);
    require(entry.id == doroze::heading_slug(entry.text));
    const std::string tag = "<h" + std::to_string(entry.level) + " id=\"" + entry.id + "\">";
    require(content.html.find(tag) != std::string::npos);
  }
  return 0;
}
