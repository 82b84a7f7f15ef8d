#pragma once
// Video links: recognising YouTube and Vimeo addresses, and the short Markdown card an article
// of a video is made of (thumbnail, link, description), with every inserted text escaped.

#include <optional>
#include <string>
#include <string_view>

#include "feeds/extract/page_text.hpp"

namespace doroze::feeds {

inline constexpr std::string_view kYouTubeDomain = "youtube.com";
inline constexpr std::string_view kYouTubeShortDomain = "youtu.be";
inline constexpr std::string_view kYouTubeThumbnailHost = "img.youtube.com";
inline constexpr std::string_view kVimeoDomain = "vimeo.com";

struct VideoSource {
  enum Kind { YouTube, Vimeo };
  Kind kind = YouTube;
  std::string id;  // YouTube: letters, digits, "-" and "_"; Vimeo: digits

  bool operator==(const VideoSource&) const = default;
};

// The video a URL names, by plain searches over the URL text; nullopt for an address that is not
// http or https, for any other URL and for an id that is not of the video service's form.
std::optional<VideoSource> detect_video(std::string_view url);

// The thumbnail address of a YouTube video.
std::string youtube_thumbnail_url(std::string_view id);

// The oEmbed request for a Vimeo page (the page URL appended as written).
std::string vimeo_oembed_url(std::string_view page_url);

// The card's Markdown: "[![title](thumbnail)](url)" (or "# title" without a thumbnail), the
// watch link, the description as a quote and, for YouTube, the channel.
std::string youtube_card(std::string_view url, std::string_view thumbnail, std::string_view title,
                         std::string_view description, std::string_view channel);
std::string vimeo_card(std::string_view url, std::string_view thumbnail, std::string_view title,
                       std::string_view description);

// Title, description and thumbnail from the JSON answer of Vimeo's oEmbed endpoint, read by its
// table; every value is absent when the answer is not such an object, and each one that is
// missing or empty.
OgMetadata read_vimeo_oembed(std::string_view answer);

}  // namespace doroze::feeds
