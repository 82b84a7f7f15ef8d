#pragma once
// Cards: the short Markdown an article is made of when its link is no page to read. A YouTube or
// Vimeo link gives a video card (thumbnail, link, description); a link whose answer is a media
// file or a document (audio, video, an image, a PDF) a link card. Every inserted text is escaped.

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

// A video player embedded in a page ("youtube.com/embed/<id>", the no-cookie host's, Vimeo's
// "player.vimeo.com/video/<id>"), by plain searches over its address.
std::optional<VideoSource> detect_embedded_video(std::string_view src);

// The watch page of a video.
std::string video_page_url(const VideoSource& video);

// What a link card says the file is.
enum class LinkedFile { Audio, Video, Image, Pdf, Other };

// "# title", the link ("Listen to the audio", "Watch the video", ...) and a line naming the
// kind of file and its media type (when one is known).
std::string link_card(std::string_view url, std::string_view title, LinkedFile file,
                      std::string_view media_type);

// Title, description and thumbnail from the JSON answer of Vimeo's oEmbed endpoint, read by its
// table; every value is absent when the answer is not such an object, and each one that is
// missing or empty.
OgMetadata read_vimeo_oembed(std::string_view answer);

}  // namespace doroze::feeds
