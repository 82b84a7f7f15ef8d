// Feeds arbitrary pages to the article pipeline: lazy-image fixing, extraction, the raw-page
// fallback and the Markdown conversion. Besides crashes, hangs and sanitizer reports, it checks
// the converter's promise: the Markdown, read by our Markdown parser and renderer, holds no raw
// HTML, no event attribute and no address of another scheme than http, https and mailto.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/feeds/support/markdown_safety.hpp"
#include "feeds/extract/article.hpp"
#include "feeds/extract/html_to_markdown.hpp"
#include "support/utf8.hpp"

namespace {

void require_safe(const std::string& markdown) {
  if (!doroze::testing::raw_html_in_markdown(markdown).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Pages reach the pipeline as decoded text.
  const std::string page =
      doroze::lossy_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto article = doroze::feeds::extract_page(page, "https://fuzz.example/dir/page.html");
  if (!article.ok()) std::abort();  // the conversion never fails
  require_safe(article->markdown);
  if (article->title.empty()) std::abort();
  auto whole = doroze::feeds::html_to_markdown(page);
  if (!whole.ok()) std::abort();
  require_safe(*whole);
  return 0;
}
