#include "feeds/extract/lazy_images.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "feeds/html/spaces.hpp"
#include "support/ascii.hpp"

namespace doroze::feeds {
namespace {

using html::Document;
using html::kNoNode;
using html::NodeId;

constexpr std::array<std::string_view, 7> kLazySources = {
    "data-src",      "data-lazy-src", "data-original", "data-hi-res-src",
    "data-lazyload", "data-url",      "data-orig-file"};
constexpr std::array<std::string_view, 3> kLazySourceSets = {"data-srcset", "data-lazy-srcset",
                                                             "data-original-set"};

bool is_blank(std::string_view text) {
  for (char c : text)
    if (!html::is_html_space(c)) return false;
  return true;
}

// A source that shows nothing of the article: none, a data: pixel, or a file named as a
// stand-in.
bool is_placeholder_source(std::string_view src) {
  if (is_blank(src)) return true;
  const std::string lowered = ascii_lower(src);
  if (lowered.starts_with("data:")) return true;
  for (std::string_view word :
       {"placeholder", "blank.gif", "spacer.gif", "pixel.gif", "transparent.gif", "grey.gif",
        "gray.gif", "lazy", "loading.gif", "1x1."})
    if (lowered.find(word) != std::string::npos) return true;
  return false;
}

// An element the page marks as loaded later ("lazy", "lazyload", "lazyloaded" in its class):
// its src is a stand-in whatever it looks like.
bool is_marked_lazy(const Document& doc, NodeId n) {
  return ascii_lower(doc.attribute_or_empty(n, "class")).find("lazy") != std::string::npos;
}

std::optional<std::string> first_real(const Document& doc, NodeId n, const auto& names) {
  for (std::string_view name : names) {
    auto value = doc.attribute(n, name);
    if (value && !is_placeholder_source(*value)) return std::string(*value);
  }
  return std::nullopt;
}

// The candidate of a srcset a reader would see best: the widest ("800w"), else the densest
// ("2x"), else the last.
std::optional<std::string> best_candidate(std::string_view srcset) {
  std::optional<std::string> best;
  double best_score = -1;
  std::size_t start = 0;
  while (start < srcset.size()) {
    std::size_t comma = srcset.find(',', start);
    // A comma inside a URL (no space before the next descriptor) is part of it.
    std::string_view piece = srcset.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    start = comma == std::string_view::npos ? srcset.size() : comma + 1;
    while (!piece.empty() && html::is_html_space(piece.front())) piece.remove_prefix(1);
    std::size_t space = 0;
    while (space < piece.size() && !html::is_html_space(piece[space])) ++space;
    const std::string_view url = piece.substr(0, space);
    if (url.empty() || is_placeholder_source(url)) continue;
    std::string_view descriptor = piece.substr(space);
    while (!descriptor.empty() && html::is_html_space(descriptor.front()))
      descriptor.remove_prefix(1);
    double score = 0;
    if (descriptor.size() > 1 && (descriptor.back() == 'w' || descriptor.back() == 'x')) {
      const std::string_view number = descriptor.substr(0, descriptor.size() - 1);
      const auto parsed = std::from_chars(number.data(), number.data() + number.size(), score);
      if (parsed.ec != std::errc{}) score = 0;
      if (descriptor.back() == 'x') score *= 1e-6;  // any width beats a density
    }
    if (score >= best_score) {
      best_score = score;
      best = std::string(url);
    }
  }
  return best;
}

void resolve_image(Document& doc, NodeId img) {
  const auto src = doc.attribute(img, "src");
  const bool stand_in = !src || is_placeholder_source(*src) || is_marked_lazy(doc, img);
  if (stand_in) {
    if (auto real = first_real(doc, img, kLazySources)) doc.set_attribute(img, "src", *real);
  }
  const auto srcset = doc.attribute(img, "srcset");
  if (!srcset || is_placeholder_source(*srcset) || is_marked_lazy(doc, img)) {
    if (auto real = first_real(doc, img, kLazySourceSets)) doc.set_attribute(img, "srcset", *real);
  }
  const auto now = doc.attribute(img, "src");
  if (now && !is_placeholder_source(*now)) return;
  if (auto set = doc.attribute(img, "srcset")) {
    if (auto best = best_candidate(*set)) {
      doc.set_attribute(img, "src", *best);
      return;
    }
  }
  // In a <picture>, the sources before the image offer it.
  const NodeId parent = doc.parent(img);
  if (parent == kNoNode || !doc.has_tag(parent, GUMBO_TAG_UNKNOWN) ||
      doc.tag_name(parent) != "picture")
    return;
  for (NodeId s = doc.previous_sibling(img); s != kNoNode; s = doc.previous_sibling(s)) {
    if (!doc.has_tag(s, GUMBO_TAG_SOURCE)) continue;
    for (std::string_view name : {"srcset", "data-srcset"}) {
      if (auto set = doc.attribute(s, name)) {
        if (auto best = best_candidate(*set)) {
          doc.set_attribute(img, "src", *best);
          return;
        }
      }
    }
  }
}

// The one image of a subtree, or kNoNode when it holds none or several.
NodeId only_image(const Document& doc, NodeId scope) {
  NodeId found = kNoNode;
  for (NodeId n = doc.first_child(scope); n != kNoNode; n = doc.next_in(n, scope)) {
    if (doc.is_text(n) && !is_blank(doc.text(n))) return kNoNode;
    if (!doc.has_tag(n, GUMBO_TAG_IMG)) continue;
    if (found != kNoNode) return kNoNode;
    found = n;
  }
  return found;
}

// A <noscript> holding one image: the image shown before it (itself, or the only image of the
// element before it) takes the copy's sources; with none before it, the copy takes the
// noscript's place.
void use_noscript_copy(Document& doc, NodeId noscript) {
  const NodeId copy = only_image(doc, noscript);
  if (copy == kNoNode) return;
  const auto copy_src = doc.attribute(copy, "src");
  if (!copy_src || is_placeholder_source(*copy_src)) return;
  NodeId before = doc.previous_sibling(noscript);
  while (before != kNoNode && doc.is_text(before) && is_blank(doc.text(before)))
    before = doc.previous_sibling(before);
  NodeId shown = kNoNode;
  if (before != kNoNode && doc.is_element(before))
    shown = doc.has_tag(before, GUMBO_TAG_IMG) ? before : only_image(doc, before);
  if (shown == kNoNode) {
    doc.detach(copy);
    doc.replace(noscript, copy);
    return;
  }
  // An image that shows its real source already needs no copy.
  const auto shown_src = doc.attribute(shown, "src");
  if (shown_src && !is_placeholder_source(*shown_src)) return;
  for (std::string_view name : {"src", "srcset", "alt"}) {
    if (auto value = doc.attribute(copy, name)) {
      if (name == "alt" && doc.attribute(shown, "alt")) continue;
      doc.set_attribute(shown, name, std::string(*value));
    }
  }
  doc.detach(noscript);
}

}  // namespace

void resolve_lazy_images(Document& doc) {
  std::vector<NodeId> noscripts, images;
  for (NodeId n = doc.root(); n != kNoNode; n = doc.next_in(n, doc.root())) {
    if (doc.has_tag(n, GUMBO_TAG_NOSCRIPT)) noscripts.push_back(n);
    if (doc.has_tag(n, GUMBO_TAG_IMG)) images.push_back(n);
  }
  // The real sources first, so a noscript copy is compared with what the page would show.
  for (NodeId img : images) resolve_image(doc, img);
  for (NodeId noscript : noscripts) {
    if (doc.parent(noscript) != kNoNode) use_noscript_copy(doc, noscript);
  }
}

}  // namespace doroze::feeds
