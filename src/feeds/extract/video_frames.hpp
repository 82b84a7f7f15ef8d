#pragma once
// Video players embedded in an article (YouTube's and Vimeo's iframes): an article keeps them
// where they stand, as video cards made of plain elements (the thumbnail linked to the video's
// page, and a "Watch on ..." link), since no frame ever reaches a stored article.

#include <optional>

#include "feeds/extract/video.hpp"
#include "feeds/html/dom.hpp"

namespace doroze::feeds {

// The video an <iframe> or <embed> plays (its src, or the lazy data-src a script would load).
std::optional<VideoSource> embedded_video(const html::Document& doc, html::NodeId n);

// Every video player below `scope` replaced by its card; other frames stay.
void replace_video_frames(html::Document& doc, html::NodeId scope);

}  // namespace doroze::feeds
