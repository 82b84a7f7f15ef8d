// Real news and blog pages with the text a person marked as each one's article: every page is
// extracted as a saved page is, and the article's words are scored against the marked ones.
// The figures of every page are printed, worst first, so a change to the extraction shows where
// it helps and where it hurts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "feeds/extract/article.hpp"
#include "feeds/fixtures/word_score.hpp"
#include "feeds/html/charset.hpp"
#include "support/files.hpp"
#include "support/json.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;

fs::path corpus_folder() {
  return fs::path(DOROZE_SOURCE_DIR) / ".." / "shared" / "corpus" / "pages" / "extraction";
}

struct PageFigures {
  std::string name;
  testing::WordScore score;
};

TEST(ExtractionCorpus, ArticlesMatchTheMarkedTextByWords) {
  const fs::path folder = corpus_folder();
  auto truth_text = read_regular_file(folder / "ground-truth.json");
  if (!truth_text.ok())
    GTEST_SKIP() << "the page corpus is absent (" << (folder / "ground-truth.json").string()
                 << "): nothing to score";
  auto truth = parse_strict(*truth_text);
  ASSERT_TRUE(truth.ok()) << truth.error();

  std::vector<PageFigures> figures;
  for (const auto& [sha, marked] : truth->items()) {
    const fs::path page_path = folder / "html" / (sha + ".html");
    auto bytes = read_regular_file(page_path);
    ASSERT_TRUE(bytes.ok()) << page_path << ": " << bytes.error();
    const std::string page = decode_html_page(*bytes, std::nullopt);
    const std::string url = marked.value("url", "https://example.com/" + sha);
    auto article = extract_page(page, url);
    ASSERT_TRUE(article.ok()) << sha << ": " << article.error();
    EXPECT_FALSE(article->title.empty()) << sha;
    figures.push_back(
        {sha.substr(0, 12), testing::score_words(testing::markdown_reading_text(article->markdown),
                                                 marked.at("articleBody").get<std::string>())});
  }
  ASSERT_EQ(figures.size(), 90u);

  std::sort(figures.begin(), figures.end(),
            [](const auto& a, const auto& b) { return a.score.f1 < b.score.f1; });
  std::printf("%-12s %9s %9s %6s %8s %8s\n", "page", "precision", "recall", "F1", "words",
              "marked");
  for (const auto& f : figures)
    std::printf("%-12s %9.3f %9.3f %6.3f %8zu %8zu\n", f.name.c_str(), f.score.precision,
                f.score.recall, f.score.f1, f.score.extracted_words, f.score.marked_words);
  const double median = (figures[44].score.f1 + figures[45].score.f1) / 2;
  double mean = 0;
  for (const auto& f : figures) mean += f.score.f1;
  mean /= static_cast<double>(figures.size());
  std::printf("median F1 %.3f, mean F1 %.3f, lowest F1 %.3f (%s)\n", median, mean,
              figures.front().score.f1, figures.front().name.c_str());

  EXPECT_GE(median, 0.95);
  EXPECT_GE(figures.front().score.f1, 0.5) << figures.front().name;
}

}  // namespace
}  // namespace doroze::feeds
