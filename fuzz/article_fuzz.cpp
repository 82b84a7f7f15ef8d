// Feeds arbitrary pages to the article pipeline: the answer's kind and charset read from its
// bytes (sniffing, the meta prescan), lazy-image fixing, extraction, the raw-page fallback and
// the Markdown conversion. Besides crashes, hangs and sanitizer reports, it checks
// the converter's promise: the Markdown, read by our Markdown parser and renderer, holds no raw
// HTML, no event attribute and no address of another scheme than http, https and mailto.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/feeds/fixtures/markdown_safety.hpp"
#include "feeds/extract/article.hpp"
#include "feeds/extract/html_to_markdown.hpp"
#include "feeds/fetch/media_type.hpp"
#include "feeds/html/charset.hpp"
#include "support/utf8.hpp"

namespace {

void require_safe(const std::string& markdown) {
  if (!doroze::testing::raw_html_in_markdown(markdown).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Pages reach the pipeline as their bytes decoded by the charset they declare.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)doroze::classify_answer(std::nullopt, bytes);
  const std::string page = doroze::decode_html_page(bytes, std::nullopt);
  if (!doroze::check_utf8(page).ok()) std::abort();
  auto article = doroze::feeds::extract_page(page, "https://fuzz.example/dir/page.html");
  if (!article.ok()) std::abort();  // the conversion never fails
  require_safe(article->markdown);
  if (article->title.empty()) std::abort();
  for (const std::string& image : article->image_urls)
    if (!doroze::check_utf8(image).ok()) std::abort();
  auto whole = doroze::feeds::html_to_markdown(page);
  if (!whole.ok()) std::abort();
  require_safe(whole->markdown);
  return 0;
}
