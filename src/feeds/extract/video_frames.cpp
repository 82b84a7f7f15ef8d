/*
 * Swaps the YouTube and Vimeo players inside a subtree for cards of plain elements. One pass
 * collects the frames that play a known video, and a second builds each card and puts it in its
 * frame's place. Both passes ask embedded_video, so they agree on what counts as a player.
 */
#include "feeds/extract/video_frames.hpp"

#include <string>
#include <vector>

#include "feeds/html/spaces.hpp"

namespace doroze::feeds {
namespace {

using html::Document;
using html::kNoNode;
using html::NodeId;

// The element comes back detached; the caller has to place it in the tree.
NodeId text_element(Document& doc, GumboTag tag, std::string text) {
  const NodeId element = doc.create_element(tag);
  doc.append_child(element, doc.create_text(std::move(text)));
  return element;
}

// <div><p><a href=page><img src=thumbnail alt=title></a></p><p><strong><a href=page>Watch on
// ...</a></strong></p></div>; Vimeo's thumbnail needs a request of its own, so its card is the
// link alone.
NodeId video_card(Document& doc, const VideoSource& video, std::string title) {
  const std::string page = video_page_url(video);
  const bool youtube = video.kind == VideoSource::YouTube;
  const NodeId card = doc.create_element(GUMBO_TAG_DIV);
  if (youtube) {
    const NodeId picture = doc.create_element(GUMBO_TAG_P);
    const NodeId link = doc.create_element(GUMBO_TAG_A);
    doc.set_attribute(link, "href", page);
    const NodeId img = doc.create_element(GUMBO_TAG_IMG);
    doc.set_attribute(img, "src", youtube_thumbnail_url(video.id));
    doc.set_attribute(img, "alt", title.empty() ? "YouTube video" : title);
    doc.append_child(link, img);
    doc.append_child(picture, link);
    doc.append_child(card, picture);
  }
  const NodeId watch = doc.create_element(GUMBO_TAG_P);
  const NodeId strong = doc.create_element(GUMBO_TAG_STRONG);
  const NodeId link =
      text_element(doc, GUMBO_TAG_A, youtube ? "Watch on YouTube" : "Watch on Vimeo");
  doc.set_attribute(link, "href", page);
  doc.append_child(strong, link);
  doc.append_child(watch, strong);
  doc.append_child(card, watch);
  // insert_before needs `watch` to be in the card already, so this comes last. Without a thumbnail
  // there is no alt text to carry the title, so it gets a paragraph above the link.
  if (!youtube && !title.empty()) doc.insert_before(watch, text_element(doc, GUMBO_TAG_P, title));
  return card;
}

}  // namespace

std::optional<VideoSource> embedded_video(const Document& doc, NodeId n) {
  if (!doc.has_tag(n, GUMBO_TAG_IFRAME) && !doc.has_tag(n, GUMBO_TAG_EMBED)) return std::nullopt;
  // A src that names no video does not end the search: a lazy frame's placeholder src is passed
  // over and its data-src is tried next.
  for (std::string_view name : {"src", "data-src", "data-lazy-src"}) {
    if (auto src = doc.attribute(n, name)) {
      if (auto video = detect_embedded_video(*src)) return video;
    }
  }
  return std::nullopt;
}

void replace_video_frames(Document& doc, NodeId scope) {
  // Frames are gathered first because next_in continues from the current node, which a replacement
  // would have taken out of the tree.
  std::vector<NodeId> frames;
  for (NodeId n = doc.first_child(scope); n != kNoNode; n = doc.next_in(n, scope))
    if (embedded_video(doc, n)) frames.push_back(n);
  for (NodeId frame : frames) {
    const VideoSource video = *embedded_video(doc, frame);
    std::string title = html::collapse_html_spaces(doc.attribute_or_empty(frame, "title"));
    doc.replace(frame, video_card(doc, video, std::move(title)));
  }
}

}  // namespace doroze::feeds
