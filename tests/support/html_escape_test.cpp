#include "support/html_escape.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

TEST(HtmlEscape, ReplacesFourCharacters) {
  EXPECT_EQ(escape_html("Tom & <Jerry> \"said\" 'hi'"),
            "Tom &amp; &lt;Jerry&gt; &quot;said&quot; 'hi'");
  EXPECT_EQ(escape_html(""), "");
  EXPECT_EQ(escape_html("&&"), "&amp;&amp;");
  std::string out = "<p>";
  append_html_escaped(out, "caf\xC3\xA9 & \xFF");  // other bytes pass through as they are
  EXPECT_EQ(out, "<p>caf\xC3\xA9 &amp; \xFF");
}

}  // namespace
}  // namespace doroze
