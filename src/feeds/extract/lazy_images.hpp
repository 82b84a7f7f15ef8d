#pragma once
// Lazily loaded images in a page's tree: pages that load their images by script write a
// placeholder first (no src, a data: pixel, a "blank.gif", a low-quality stand-in on an element
// marked lazy) and keep the real address in data-src, data-lazy-src, data-srcset and the like,
// or in a <noscript> copy of the image beside it. This gives each such image its real source,
// in place, before the article is looked for.

#include "feeds/html/dom.hpp"

namespace doroze::feeds {

// Runs over the whole tree once (each <noscript> and each image once).
void resolve_lazy_images(html::Document& doc);

}  // namespace doroze::feeds
