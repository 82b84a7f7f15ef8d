// Real news and blog pages with the text a person marked as each one's article: every page is
// extracted as a saved page is, and the article's words are scored against the marked ones.
// The figures of every page are printed, worst first, so a change to the extraction shows where
// it helps and where it hurts.
//
// The peer readability of bench/peers (under node) reads the same pages, and a page it reads well
// that we lose is a fault of ours: on the marked pages by both scores, on pages without marked
// text (the fixture pages, and real pages named in DOROZE_EXTRA_PAGES, folders or files joined by
// ":") by how much of the peer's article ours holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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

fs::path peers_folder() { return fs::path(DOROZE_SOURCE_DIR) / "bench" / "peers"; }

// A peer that finds ours short of its article by this much on a page it reads well.
constexpr double kPeerReadsWell = 0.8, kWeLoseIt = 0.5, kPeerBeatsUsBy = 0.3;

struct PageFigures {
  std::string name;
  testing::WordScore score;
};

struct MarkedPage {
  std::string name;
  fs::path path;
  std::string url;
  std::string marked;
};

// The marked pages, or nullopt when the corpus is absent.
std::optional<std::vector<MarkedPage>> marked_pages() {
  const fs::path folder = corpus_folder();
  auto truth_text = read_regular_file(folder / "ground-truth.json");
  if (!truth_text.ok()) return std::nullopt;
  auto truth = parse_strict(*truth_text);
  EXPECT_TRUE(truth.ok()) << truth.error();
  if (!truth.ok()) return std::vector<MarkedPage>{};
  std::vector<MarkedPage> pages;
  for (const auto& [sha, marked] : truth->items())
    pages.push_back({sha.substr(0, 12), folder / "html" / (sha + ".html"),
                     marked.value("url", "https://example.com/" + sha),
                     marked.at("articleBody").get<std::string>()});
  return pages;
}

// The words a reader sees of our article of the page at `path`.
std::string our_text(const fs::path& path, const std::string& url) {
  auto bytes = read_regular_file(path);
  EXPECT_TRUE(bytes.ok()) << path << ": " << bytes.error();
  if (!bytes.ok()) return {};
  auto article = extract_page(decode_html_page(*bytes, std::nullopt), url);
  EXPECT_TRUE(article.ok()) << path << ": " << article.error();
  if (!article.ok()) return {};
  EXPECT_FALSE(article->title.empty()) << path;
  return testing::markdown_reading_text(article->markdown);
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Each page's path, as given, to the text of the peer's article (absent when it finds none); or
// nullopt when the peer cannot run here. The pages are shared among a few node processes, which
// all run before the first is read: each writes its answer only at its end.
using PeerTexts = std::map<std::string, std::optional<std::string>>;
std::optional<PeerTexts> peer_texts(const std::vector<fs::path>& pages) {
  const fs::path script = peers_folder() / "readability_text.mjs";
  if (!fs::exists(peers_folder() / "node_modules" / "@mozilla" / "readability"))
    return std::nullopt;
  constexpr std::size_t kProcesses = 4;
  using Pipe = std::unique_ptr<FILE, decltype(&pclose)>;
  std::vector<Pipe> pipes;
  for (std::size_t part = 0; part < kProcesses; ++part) {
    std::string command = "node " + shell_quoted(script.string());
    bool any = false;
    for (std::size_t i = part; i < pages.size(); i += kProcesses) {
      command += " " + shell_quoted(pages[i].string());
      any = true;
    }
    if (!any) continue;
    pipes.emplace_back(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
    if (!pipes.back()) return std::nullopt;
  }
  PeerTexts texts;
  for (Pipe& pipe : pipes) {
    std::string out;
    char buffer[1 << 16];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
      out.append(buffer, n);
    if (pclose(pipe.release()) != 0) return std::nullopt;
    auto answer = parse_strict(out);
    if (!answer.ok() || !answer->is_object()) return std::nullopt;
    for (const auto& [path, text] : answer->items())
      texts[path] = text.is_string() ? std::optional(text.get<std::string>()) : std::nullopt;
  }
  return texts;
}

double median_f1(std::vector<double> f1s) {
  std::sort(f1s.begin(), f1s.end());
  const std::size_t mid = f1s.size() / 2;
  return f1s.size() % 2 ? f1s[mid] : (f1s[mid - 1] + f1s[mid]) / 2;
}

TEST(ExtractionCorpus, ArticlesMatchTheMarkedTextByWords) {
  auto pages = marked_pages();
  if (!pages)
    GTEST_SKIP() << "the page corpus is absent (" << corpus_folder().string()
                 << "): nothing to score";
  std::vector<PageFigures> figures;
  for (const MarkedPage& page : *pages)
    figures.push_back(
        {page.name, testing::score_words(our_text(page.path, page.url), page.marked)});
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

TEST(ExtractionCorpus, NoMarkedPageThePeerReadsWellIsLostByUs) {
  auto pages = marked_pages();
  if (!pages)
    GTEST_SKIP() << "the page corpus is absent (" << corpus_folder().string()
                 << "): nothing to score";
  std::vector<fs::path> paths;
  for (const MarkedPage& page : *pages) paths.push_back(page.path);
  auto peer = peer_texts(paths);
  if (!peer)
    GTEST_SKIP() << "the peer readability cannot run here (node, or `npm ci` in "
                 << peers_folder().string() << "): nothing to compare";

  struct Row {
    std::string name;
    double ours, peer;
  };
  std::vector<Row> rows;
  for (const MarkedPage& page : *pages) {
    const auto& text = (*peer)[page.path.string()];
    rows.push_back({page.name, testing::score_words(our_text(page.path, page.url), page.marked).f1,
                    testing::score_words(text.value_or(""), page.marked).f1});
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.ours - a.peer < b.ours - b.peer; });
  std::vector<double> ours, theirs;
  for (const Row& r : rows) {
    ours.push_back(r.ours);
    theirs.push_back(r.peer);
  }
  std::printf("ours: median F1 %.3f, lowest %.3f; peer: median F1 %.3f, lowest %.3f\n",
              median_f1(ours), *std::min_element(ours.begin(), ours.end()), median_f1(theirs),
              *std::min_element(theirs.begin(), theirs.end()));
  std::printf("pages where the peer beats us by more than %.1f:\n", kPeerBeatsUsBy);
  for (const Row& r : rows)
    if (r.peer - r.ours > kPeerBeatsUsBy)
      std::printf("  %-12s ours %.3f, peer %.3f\n", r.name.c_str(), r.ours, r.peer);
  for (const Row& r : rows)
    EXPECT_FALSE(r.peer >= kPeerReadsWell && r.ours < kWeLoseIt)
        << r.name << ": ours F1 " << r.ours << ", the peer's " << r.peer;
}

// The fixture pages and the folders or files of DOROZE_EXTRA_PAGES, every .html page in them.
std::vector<fs::path> pages_without_marked_text() {
  std::vector<fs::path> pages;
  auto add_from = [&](const fs::path& place) {
    std::error_code error;
    if (fs::is_regular_file(place, error)) {
      pages.push_back(place);
      return;
    }
    for (fs::recursive_directory_iterator it(place, error), end; !error && it != end;
         it.increment(error))
      if (it->is_regular_file(error) && it->path().extension() == ".html")
        pages.push_back(it->path());
  };
  add_from(fs::path(DOROZE_SOURCE_DIR) / "tests" / "feeds" / "extract" / "corpus");
  if (const char* extra = std::getenv("DOROZE_EXTRA_PAGES")) {
    std::string_view rest(extra);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      if (colon != 0) add_from(fs::path(rest.substr(0, colon)));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

TEST(ExtractionCorpus, OurArticleHoldsThePeersOnPagesWithoutMarkedText) {
  const std::vector<fs::path> pages = pages_without_marked_text();
  auto peer = peer_texts(pages);
  if (!peer)
    GTEST_SKIP() << "the peer readability cannot run here (node, or `npm ci` in "
                 << peers_folder().string() << "): nothing to compare";
  // A peer's article of so few words says little about the page.
  constexpr std::size_t kFewWords = 50;
  std::vector<double> recalls;
  for (const fs::path& page : pages) {
    const auto& text = (*peer)[page.string()];
    if (!text || testing::words_of(*text).size() < kFewWords) continue;
    const testing::WordScore score =
        testing::score_words(our_text(page, "https://example.com/articles/page.html"), *text);
    recalls.push_back(score.recall);
    EXPECT_GE(score.recall, kWeLoseIt)
        << page.string() << ": ours holds " << score.recall << " of the peer's "
        << score.marked_words << " words (ours " << score.extracted_words << ")";
  }
  if (!recalls.empty())
    std::printf("%zu pages: median share of the peer's words %.3f, lowest %.3f\n", recalls.size(),
                median_f1(recalls), *std::min_element(recalls.begin(), recalls.end()));
}

}  // namespace
}  // namespace doroze::feeds
