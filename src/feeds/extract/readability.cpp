/*
 * Turns a page into its article by trying ever looser filters and keeping the longest result. The
 * page is prepared once, then its base address and title are read, because the last try moves the
 * page away. A try finds a block, cleans it and measures it; reaching 500 characters ends the
 * search. References are made absolute once, on the winner.
 */
#include "feeds/extract/readability.hpp"

#include <vector>

#include "feeds/extract/readability_clean.hpp"
#include "feeds/extract/readability_prepare.hpp"
#include "feeds/extract/readability_score.hpp"
#include "feeds/url/url.hpp"

namespace doroze::feeds {
namespace {

using html::Document;
using html::kNoNode;
using html::NodeId;

// Visible characters an article must reach for its try to be taken at once.
constexpr float kCharThreshold = 500;

// A run of white space counts as one character in text, so an article of blanks alone would have a
// length above zero; the visible_text test brings it to 0.
float article_length(Document& doc, NodeId article) {
  std::vector<readability::Stats> stats;
  readability::sum_stats(doc, article, stats);
  return stats[article].visible_text ? stats[article].text : 0;
}

}  // namespace

std::string document_base_url(const Document& doc, std::string_view page_url) {
  for (NodeId n = doc.root(); n != kNoNode; n = doc.next_in(n, doc.root())) {
    if (!doc.has_tag(n, GUMBO_TAG_BASE)) continue;
    auto href = doc.attribute(n, "href");
    if (!href) continue;
    auto page = Url::parse(page_url);
    if (!page) break;
    auto base = Url::parse(*href, &*page);
    // The first base with an href decides: when it does not resolve or has another scheme, later
    // ones are not consulted and the page's own address is used.
    if (!base || (base->scheme() != "http" && base->scheme() != "https")) break;
    return base->href();
  }
  return std::string(page_url);
}

std::optional<ReadableArticle> extract_readable(Document page, std::string_view page_url) {
  readability::prepare_page(page);
  std::string base_url = document_base_url(page, page_url);
  const std::string title = readability::article_title(page);

  // Try with every filter, then relax them one by one while the text stays short. Each try but
  // the last works on a copy of the prepared page; the last takes the page itself.
  const readability::Flags attempts[] = {
      {true, true, true}, {false, true, true}, {false, false, true}, {false, false, false}};
  std::optional<Document> best;
  NodeId best_article = kNoNode;
  float best_length = -1;
  for (std::size_t i = 0; i < std::size(attempts); ++i) {
    Document doc;
    if (i + 1 < std::size(attempts))
      doc = page;
    else
      doc = std::move(page);
    const NodeId article = readability::find_article(doc, attempts[i], title);
    if (article == kNoNode) continue;
    readability::clean_article(doc, article, attempts[i]);
    const float length = article_length(doc, article);
    // Strictly longer, so on a tie the stricter try stays. Starting from -1 lets an article of
    // length 0 be stored, which the check after the loop then turns into nullopt.
    if (length > best_length) {
      best = std::move(doc);
      best_article = article;
      best_length = length;
    }
    if (length >= kCharThreshold) break;
  }
  if (!best || best_length <= 0) return std::nullopt;
  ReadableArticle article{std::move(*best), best_article, std::move(base_url)};
  readability::finish_article(article.doc, article.content, article.base_url);
  return article;
}

std::optional<ReadableArticle> extract_readable(std::string_view html, std::string_view page_url,
                                                const PageReadingLimits& limits) {
  return extract_readable(Document::parse(html, limits), page_url);
}

}  // namespace doroze::feeds
