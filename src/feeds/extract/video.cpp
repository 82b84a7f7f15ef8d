/*
 * Recognises YouTube and Vimeo videos in addresses and writes Markdown cards for videos and other
 * linked files. Detection cuts an id out of the address and checks its characters; the resulting
 * VideoSource can then be turned into a page address. The cards share the helpers for the head,
 * the link line and the quotation, which pass outside text through the Markdown functions. Nothing
 * is fetched here: thumbnails, titles and the oEmbed answer come in as arguments.
 */
#include "feeds/extract/video.hpp"

#include <algorithm>

#include "feeds/extract/markdown_text.hpp"
#include "feeds/url/url.hpp"
#include "support/ascii.hpp"
#include "support/codec.hpp"

namespace doroze::feeds {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The id after the first `marker`, up to the first of `ends` or the end of the URL.
std::string id_after(std::string_view url, std::string_view marker, std::string_view ends) {
  // For "watch?v=abc&t=5" with marker "v=" and ends "&#" the id is "abc". A missing marker and an
  // empty id both give an empty string.
  std::size_t at = url.find(marker);
  if (at == npos) return {};
  std::string_view rest = url.substr(at + marker.size());
  // find_first_of gives npos when no end character follows; the minimum turns that into the rest
  // of the URL.
  return std::string(rest.substr(0, std::min(rest.find_first_of(ends), rest.size())));
}

// The id is later placed in addresses as it stands, so characters with a meaning there are
// refused, and so are empty ids and those above 64 characters.
bool is_youtube_id(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return is_ascii_alnum(c) || c == '-' || c == '_';
  });
}

bool is_digits(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), is_ascii_digit);
}

std::string concat(std::string_view a, std::string_view b) {
  std::string s(a);
  s += b;
  return s;
}

// "[![title](thumbnail)](url)", or the title as a heading when there is no thumbnail.
std::string card_head(std::string_view url, std::string_view thumbnail, std::string_view title) {
  std::string line;
  // An image address that is missing or not allowed costs the card its picture but not its title.
  if (thumbnail.empty() || !is_allowed_destination(thumbnail, DestinationUse::Image)) {
    line = "# ";
    append_markdown_text(line, title);
    return line;
  }
  line = "[![";
  append_markdown_text(line, title);
  line += "](";
  append_markdown_destination(line, thumbnail);
  line += ")](";
  append_markdown_destination(line, url);
  line += ')';
  return line;
}

// The label is written as it is, so it must be valid Markdown; the callers here pass fixed
// phrases.
std::string watch_line(std::string_view label, std::string_view url) {
  std::string line = "**[";
  line += label;
  line += "](";
  append_markdown_destination(line, url);
  line += ")**";
  return line;
}

std::string quote_line(std::string_view description) {
  std::string line = "> ";
  append_markdown_text(line, description);
  return line;
}

// The members of Vimeo's oEmbed answer that a card shows; its other members are skipped.
struct VimeoOembed {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> thumbnail_url;
};

// Ties the JSON member names to the fields that read_json_text fills in read_vimeo_oembed.
constexpr auto describe(Of<VimeoOembed>) {
  using V = VimeoOembed;
  return record<V>("VimeoOembed", "feeds", "", field("title", &V::title),
                   field("description", &V::description),
                   field("thumbnail_url", &V::thumbnail_url));
}

// Makes an empty text the same as a missing one, so a caller has a single case to test.
std::optional<std::string> unless_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

// Tries the watch page, the short domain, the shorts page and then Vimeo. In the YouTube forms an
// empty id lets the later forms have a try, while an id with wrong characters ends the search
// without a result.
std::optional<VideoSource> detect_video(std::string_view url) {
  // A card links to the address itself, so only a web address makes one.
  if (auto parsed = Url::parse(url);
      !parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
    return std::nullopt;
  }
  if (url.find(concat(kYouTubeDomain, "/watch")) != npos) {
    std::string id = id_after(url, "v=", "&#");
    if (!id.empty()) {
      if (!is_youtube_id(id)) return std::nullopt;
      return VideoSource{VideoSource::YouTube, id};
    }
  }
  const std::string short_marker = concat(kYouTubeShortDomain, "/");
  if (url.find(short_marker) != npos) {
    std::string id = id_after(url, short_marker, "?&#");
    if (!id.empty()) {
      if (!is_youtube_id(id)) return std::nullopt;
      return VideoSource{VideoSource::YouTube, id};
    }
  }
  if (url.find(concat(kYouTubeDomain, "/shorts/")) != npos) {
    std::string id = id_after(url, "/shorts/", "?&#");
    if (!id.empty()) {
      if (!is_youtube_id(id)) return std::nullopt;
      return VideoSource{VideoSource::YouTube, id};
    }
  }
  const std::string vimeo_marker = concat(kVimeoDomain, "/");
  if (url.find(vimeo_marker) != npos) {
    // The slash ends the id too, so "12345/abc" gives 12345; a word such as "channels" is no
    // number and gives no video.
    std::string id = id_after(url, vimeo_marker, "?&#/");
    if (is_digits(id)) return VideoSource{VideoSource::Vimeo, id};
  }
  return std::nullopt;
}

// Takes the address of an embedded player. It is searched as plain text without being parsed, so a
// source that starts with "//" and has no scheme is recognised too.
std::optional<VideoSource> detect_embedded_video(std::string_view src) {
  for (std::string_view marker : {"youtube.com/embed/", "youtube-nocookie.com/embed/"}) {
    if (src.find(marker) == npos) continue;
    std::string id = id_after(src, marker, "?&#/");
    if (is_youtube_id(id)) return VideoSource{VideoSource::YouTube, id};
    // A YouTube player without a usable id, such as one with nothing after "embed/", is not tried
    // as Vimeo.
    return std::nullopt;
  }
  if (src.find("player.vimeo.com/video/") != npos) {
    std::string id = id_after(src, "player.vimeo.com/video/", "?&#/");
    if (is_digits(id)) return VideoSource{VideoSource::Vimeo, id};
  }
  return std::nullopt;
}

// Builds the plain page address from the kind and id alone, dropping start times and other
// parameters. detect_video finds the same video in it again.
std::string video_page_url(const VideoSource& video) {
  if (video.kind == VideoSource::YouTube)
    return "https://www." + std::string(kYouTubeDomain) + "/watch?v=" + video.id;
  return "https://" + std::string(kVimeoDomain) + "/" + video.id;
}

// With no thumbnail the head is a heading. An audio file gives "# title", a bold link "Listen to
// the audio" and "*Audio: audio/mpeg*", with blank lines between them.
std::string link_card(std::string_view url, std::string_view title, LinkedFile file,
                      std::string_view media_type) {
  struct Words {
    std::string_view action;
    std::string_view kind;
  };
  // Indexed by the value of LinkedFile, so the rows must keep the order of its enumerators, and a
  // new one needs a row here or the lookup reads past the end.
  static constexpr Words kWords[] = {{"Listen to the audio", "Audio"},
                                     {"Watch the video", "Video"},
                                     {"View the image", "Image"},
                                     {"Open the PDF", "PDF document"},
                                     {"Open the file", "File"}};
  const Words& words = kWords[static_cast<std::size_t>(file)];
  std::string kind_line = "*";
  append_markdown_text(kind_line, words.kind);
  // Without a media type the line is just the kind, such as "*Audio*".
  if (!media_type.empty()) {
    kind_line += ": ";
    append_markdown_text(kind_line, media_type);
  }
  kind_line += '*';
  return card_head(url, "", title) + "\n\n" + watch_line(words.action, url) + "\n\n" + kind_line +
         "\n";
}

std::string youtube_thumbnail_url(std::string_view id) {
  return "https://" + std::string(kYouTubeThumbnailHost) + "/vi/" + std::string(id) +
         "/maxresdefault.jpg";
}

std::string vimeo_oembed_url(std::string_view page_url) {
  return "https://" + std::string(kVimeoDomain) + "/api/oembed.json?url=" + std::string(page_url);
}

// The blank lines make each part a Markdown paragraph of its own. The quotation and channel lines
// are written even when their texts are empty.
std::string youtube_card(std::string_view url, std::string_view thumbnail, std::string_view title,
                         std::string_view description, std::string_view channel) {
  std::string channel_line = "*Channel: ";
  append_markdown_text(channel_line, channel);
  channel_line += '*';
  return card_head(url, thumbnail, title) + "\n\n" + watch_line("Watch on YouTube", url) + "\n\n" +
         quote_line(description) + "\n\n" + channel_line + "\n";
}

std::string vimeo_card(std::string_view url, std::string_view thumbnail, std::string_view title,
                       std::string_view description) {
  return card_head(url, thumbnail, title) + "\n\n" + watch_line("Watch on Vimeo", url) + "\n\n" +
         quote_line(description) + "\n";
}

// An answer that cannot be read gives metadata with nothing set, the same as one without these
// members.
OgMetadata read_vimeo_oembed(std::string_view answer) {
  auto read = read_json_text<VimeoOembed>(answer);
  if (!read.ok()) return {};
  // The values are matched by position, so their order must follow the members of OgMetadata; the
  // last two are not taken from the answer.
  return {unless_empty(std::move(read->title)), unless_empty(std::move(read->description)),
          unless_empty(std::move(read->thumbnail_url)), std::nullopt, std::nullopt};
}

}  // namespace doroze::feeds
