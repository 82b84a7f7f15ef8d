#include "feeds/extract/lazy_images.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace doroze::feeds {
namespace {

using html::Document;
using html::kNoNode;
using html::NodeId;

// The src of every image of the page after the pass, in page order ("-" for none).
std::vector<std::string> image_sources(std::string_view page) {
  Document doc = Document::parse(page);
  resolve_lazy_images(doc);
  std::vector<std::string> sources;
  for (NodeId n = doc.root(); n != kNoNode; n = doc.next_in(n, doc.root()))
    if (doc.has_tag(n, GUMBO_TAG_IMG)) sources.emplace_back(doc.attribute(n, "src").value_or("-"));
  return sources;
}

// The cases the page's text passes used to handle, now read from the tree: every image gets its
// real source, whatever the images before it had.
TEST(LazyImages, GiveImagesTheirRealSourcesInTheTree) {
  struct Case {
    std::string_view html;
    std::vector<std::string> sources;
  };
  const Case cases[] = {
      {R"(<img data-src="a.jpg">)", {"a.jpg"}},
      {R"(<img data-src="http://x/a.jpg" src="data:,">)", {"http://x/a.jpg"}},
      {R"(<img data-src="1"><img src="http://x" data-src="2"><img data-src="3">)",
       {"1", "http://x", "3"}},
      {R"(<img data-lazy-src="b"><img data-original="c"><img data-hi-res-src="d">)",
       {"b", "c", "d"}},
      {R"(<img src="data:," data-src="real.jpg"><img data-src="next.jpg">)",
       {"real.jpg", "next.jpg"}},
      {R"(<img srcset="small.jpg 1x, https://x/big.jpg 2x">)", {"https://x/big.jpg"}},
      {R"(<img data-srcset="http://y/q.jpg">)", {"http://y/q.jpg"}},
      {R"(<img src="http://z/1.jpg" srcset="http://z/2.jpg">)", {"http://z/1.jpg"}},
      // Attribute text inside a script or a comment is no image.
      {R"(<script>'<img data-src="s.jpg">'</script><!-- <img data-src="c.jpg"> -->)", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(image_sources(c.html), c.sources) << c.html;
}

TEST(LazyImages, HandleAPageMadeOfOnePattern) {
  const std::size_t n = 100'000;
  std::string lazy;
  for (std::size_t i = 0; i < n; ++i) lazy += "<img data-src=\"x\">";
  const std::vector<std::string> sources = image_sources(lazy);
  ASSERT_EQ(sources.size(), n);
  EXPECT_EQ(std::count(sources.begin(), sources.end(), "x"), static_cast<long>(n));
}

}  // namespace
}  // namespace doroze::feeds
