/*
 * Checks three steps of handling a video page: recognising it by its address, writing a Markdown
 * card for it and reading its description from a JSON answer. Each step is tested apart on literal
 * strings, so nothing here needs the network. The steps depend on one another all the same: a
 * recognised id is later put into a thumbnail address, which is why detection is strict about its
 * characters.
 */
#include "feeds/extract/video.hpp"

#include <gtest/gtest.h>

#include "feeds/fixtures/markdown_safety.hpp"

namespace doroze::feeds {
namespace {

TEST(Video, RecognisesYouTubeAndVimeoAddresses) {
  using V = VideoSource;
  struct Case {
    std::string_view url;
    std::optional<VideoSource> video;
  };
  // An id ends where its part of the address does: "abc_DEF-123#t" loses the fragment, and
  // "76979871/abcdef" keeps only the number. Vimeo ids are digits, so channels/staffpicks is no
  // video. "v=" is found as plain text, which is how fv=first wins over v=second.
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10", V{V::YouTube, "dQw4w9WgXcQ"}},
      {"https://m.youtube.com/watch?feature=share&v=abc_DEF-123#t", V{V::YouTube, "abc_DEF-123"}},
      {"https://youtube.com/watch?fv=first&v=second", V{V::YouTube, "first"}},  // first "v="
      {"https://youtube.com/watch?list=x", std::nullopt},                       // no v=
      {"https://youtu.be/XyZ123?t=42", V{V::YouTube, "XyZ123"}},
      {"https://www.youtube.com/shorts/Short_1?feature=x", V{V::YouTube, "Short_1"}},
      {"https://vimeo.com/123456789?share=copy", V{V::Vimeo, "123456789"}},
      {"https://vimeo.com/76979871/abcdef", V{V::Vimeo, "76979871"}},
      {"https://vimeo.com/channels/staffpicks", std::nullopt},
      {"https://example.com/?ref=youtu.be/abc", V{V::YouTube, "abc"}},  // a mention counts
      // Ids that could not be a video's are refused rather than put into addresses.
      {"https://youtube.com/watch?v=<script>", std::nullopt},
      {"https://youtu.be/a\"b", std::nullopt},
      {"https://example.com/article", std::nullopt},
      // Only a web address makes a card: the card links to the address itself.
      {"javascript:alert(1)//youtube.com/watch?v=abc", std::nullopt},
      {"data:text/html,youtu.be/abc", std::nullopt},
      {"javascript://vimeo.com/123", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_video(c.url), c.video) << c.url;
}

TEST(Video, CardsEscapeEveryInsertedText) {
  const std::string url = "https://www.youtube.com/watch?v=abc";
  EXPECT_EQ(youtube_card(url, youtube_thumbnail_url("abc"), "YouTube Video",
                         "No description available.", "YouTube"),
            "[![YouTube Video](https://img.youtube.com/vi/abc/maxresdefault.jpg)]"
            "(https://www.youtube.com/watch?v=abc)\n\n"
            "**[Watch on YouTube](https://www.youtube.com/watch?v=abc)**\n\n"
            "> No description available.\n\n*Channel: YouTube*\n");
  // Only the inserted title is escaped; the "# " and "**" that the card writes itself must stay
  // working Markdown.
  EXPECT_EQ(vimeo_card("https://vimeo.com/1", "", "A *bold* title", "d"),
            "# A \\*bold\\* title\n\n**[Watch on Vimeo](https://vimeo.com/1)**\n\n> d\n");

  // One text tries several ways out: a raw tag, a "](" that would close a link's label early, and
  // a line break followed by "# " that would start a block of its own. It is passed for every
  // descriptive text of both cards.
  const std::string hostile = "<img src=x onerror=alert(1)>](javascript:alert(1))\n# x";
  for (const std::string& card :
       {youtube_card(url, youtube_thumbnail_url("abc"), hostile, hostile, hostile),
        vimeo_card("https://vimeo.com/1", "javascript:alert(1)", hostile, hostile)}) {
    EXPECT_EQ(testing::raw_html_in_markdown(card), "") << card;
  }
}

TEST(Video, ReadsTheOEmbedAnswer) {
  // An empty description is read as no value, and the unknown member n is skipped.
  OgMetadata og = read_vimeo_oembed(
      R"({"title":"T","description":"","thumbnail_url":"https://i.vimeocdn.com/x.jpg","n":1})");
  EXPECT_EQ(og, (OgMetadata{"T", std::nullopt, "https://i.vimeocdn.com/x.jpg", std::nullopt,
                            std::nullopt}));
  // An unusable answer gives metadata without values, not an error, and a title of the wrong type
  // has the same result as text that isn't JSON.
  EXPECT_EQ(read_vimeo_oembed("<html>not json</html>"), OgMetadata{});
  EXPECT_EQ(read_vimeo_oembed(R"({"title":3})"), OgMetadata{});
}

}  // namespace
}  // namespace doroze::feeds
