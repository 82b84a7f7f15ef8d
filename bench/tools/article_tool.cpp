// Runs the article pipeline on pages given as files, for the quality and speed comparisons with
// the peers in bench/peers:
//   doroze-article-tool text FILE...      the extracted article's text of each page, as JSON
//   doroze-article-tool markdown FILE     the saved article's Markdown of one page
//   doroze-article-tool time FILE ROUNDS  milliseconds per extraction and Markdown conversion
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "feeds/extract/article.hpp"
#include "feeds/extract/page_text.hpp"
#include "feeds/extract/readability.hpp"
#include "support/files.hpp"
#include "support/json.hpp"

namespace {

constexpr const char* kPageUrl = "https://example.com/articles/page.html";

std::string read_page(const char* path) {
  auto page = doroze::read_regular_file(path);
  if (!page.ok()) {
    std::cerr << path << ": " << page.error() << "\n";
    std::exit(1);
  }
  return std::move(*page);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace doroze;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "text") {
    Json texts = Json::object();
    for (int i = 2; i < argc; ++i) {
      const std::string page = read_page(argv[i]);
      auto article = feeds::extract_readable(page, kPageUrl);
      const std::string name = std::filesystem::path(argv[i]).filename().string();
      texts[name] = article ? Json(article->doc.text_content(article->content)) : Json(nullptr);
    }
    std::cout << to_compact(texts);
    return 0;
  }
  if (mode == "markdown" && argc == 3) {
    auto article = feeds::extract_page(read_page(argv[2]), kPageUrl);
    if (!article.ok()) {
      std::cerr << article.error() << "\n";
      return 1;
    }
    std::cout << "# " << article->title << "\n\n" << article->markdown;
    return 0;
  }
  if (mode == "time" && argc == 4) {
    const std::string page = read_page(argv[2]);
    const int rounds = std::max(1, std::atoi(argv[3]));
    std::size_t markdown_bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      auto article = feeds::extract_page(page, kPageUrl);
      if (!article.ok()) return 1;
      markdown_bytes = article->markdown.size();
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count() /
                rounds;
    std::printf("{\"ms\":%.3f,\"markdown_bytes\":%zu}\n", ms, markdown_bytes);
    return 0;
  }
  std::cerr << "usage: doroze-article-tool text FILE... | markdown FILE | time FILE ROUNDS\n";
  return 2;
}
