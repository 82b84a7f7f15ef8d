#include "feeds/extract/article.hpp"

#include <optional>

#include "feeds/extract/html_to_markdown.hpp"
#include "feeds/extract/markdown_text.hpp"
#include "feeds/extract/readability.hpp"
#include "feeds/extract/video.hpp"
#include "feeds/fetch/media_type.hpp"
#include "feeds/html/charset.hpp"
#include "feeds/url/host.hpp"
#include "feeds/url/url.hpp"
#include "support/percent_encoding.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

// `reference` made absolute against `base`; as it is when it does not resolve.
std::string resolved_reference(std::string_view base, std::string_view reference) {
  auto base_url = Url::parse(base);
  if (!base_url) return std::string(reference);
  auto resolved = Url::parse(reference, &*base_url);
  return resolved ? resolved->href() : std::string(reference);
}

// The body of a GET as text, or nothing when the request or the body failed.
std::optional<std::string> get_text(const HttpClient& client, std::string_view url) {
  HttpResult result = client.get(url, nullptr, 0, FetchKind::Page);
  auto* response = std::get_if<HttpResponse>(&result);
  if (response == nullptr) return std::nullopt;
  return decode_body_text(response->body, response->content_type);
}

ExtractedArticle youtube_article(const HttpClient& client, std::string_view url,
                                 std::string_view id) {
  const std::string thumbnail = youtube_thumbnail_url(id);
  OgMetadata og = fetch_open_graph(client, url);
  const std::string title = og.title.value_or("YouTube Video");
  const std::string description = og.description.value_or("No description available.");
  const std::string channel = og.site_name.value_or("YouTube");
  return ExtractedArticle{
      youtube_card(url, thumbnail, title, description, channel), {thumbnail}, title, std::move(og)};
}

ExtractedArticle vimeo_article(const HttpClient& client, std::string_view url) {
  OgMetadata og;
  if (auto answer = get_text(client, vimeo_oembed_url(url))) og = read_vimeo_oembed(*answer);
  const std::string title = og.title.value_or("Vimeo Video");
  const std::string description = og.description.value_or("No description available.");
  const std::string thumbnail = og.image_url.value_or("");
  ExtractedArticle article{vimeo_card(url, thumbnail, title, description), {}, title, og};
  if (!thumbnail.empty()) article.image_urls.push_back(thumbnail);
  return article;
}

// Only a page is downloaded whole: a media file or a document stops at its headers, or after
// its first bytes when they must tell what it is.
const BodyGate& page_gate() {
  static const BodyGate gate{
      kSniffBytes,
      [](std::optional<std::string_view> type, std::string_view first_bytes, bool at_headers) {
        using Decision = BodyGate::Decision;
        if (at_headers) return kind_from_content_type(type) ? Decision::Stop : Decision::Sniff;
        return classify_answer(type, first_bytes) == BodyKind::Html ? Decision::Read
                                                                    : Decision::Stop;
      }};
  return gate;
}

// The name a linked file goes by when nothing else names it: the last segment of its path
// (percent-decoded when that gives UTF-8), else its host.
std::string file_title(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return "Untitled";
  const std::string full_path = parsed->has_opaque_path() ? std::string() : parsed->path();
  std::string_view path = full_path;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  std::string name(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  if (std::string decoded = percent_decode(name); is_valid_utf8(decoded)) name = decoded;
  if (name.empty()) name = parsed->host();
  return name.empty() ? std::string("Untitled") : name;
}

ExtractedArticle linked_file_article(std::string_view url, std::string_view known_title,
                                     BodyKind kind, std::optional<std::string_view> type) {
  static constexpr LinkedFile kFiles[] = {LinkedFile::Other, LinkedFile::Audio, LinkedFile::Video,
                                          LinkedFile::Image, LinkedFile::Pdf,   LinkedFile::Other};
  const std::string title = known_title.empty() ? file_title(url) : std::string(known_title);
  // The answer's own type, unless the bytes told otherwise.
  const std::string media_type =
      kind_from_content_type(type) ? media_type_essence(*type) : std::string();
  return ExtractedArticle{link_card(url, title, kFiles[static_cast<std::size_t>(kind)], media_type),
                          {},
                          title,
                          OgMetadata{}};
}

}  // namespace

OgMetadata fetch_open_graph(const HttpClient& client, std::string_view url) {
  HttpResult result = client.get(url, &page_gate(), 0, FetchKind::Page);
  const auto* response = std::get_if<HttpResponse>(&result);
  if (response == nullptr || !response->complete) return {};
  auto page = html::Document::parse_within(decode_html_page(response->body, response->content_type),
                                           client.options().reading.page);
  return page ? read_open_graph(*page) : OgMetadata{};
}

Result<ExtractedArticle> extract_page(std::string_view page, std::string_view base_url,
                                      const PageReadingLimits& limits) {
  // The page is parsed once: its Open Graph data, its title and its article all come from the
  // one tree.
  auto parsed = html::Document::parse_within(page, limits);
  if (!parsed) return fail("Failed to read article: " + parsed.error());
  ExtractedArticle article;
  article.og = read_open_graph(*parsed);
  std::optional<std::string> head_title = html_title(*parsed);
  MarkdownWithImages converted;
  std::string references_base(base_url);
  if (auto readable = extract_readable(std::move(*parsed), base_url)) {
    converted = dom_to_markdown(readable->doc, readable->content);
    references_base = std::move(readable->base_url);
  } else {
    std::string notice(kExtractionFailedNotice);
    notice += '\n';
    notice += utf8_prefix(page, kRawPageLimit);
    auto markdown = html_to_markdown(notice, base_url);
    if (!markdown.ok()) return fail("Markdown conversion failed: " + markdown.error());
    converted = std::move(*markdown);
  }
  article.markdown = std::move(converted.markdown);
  article.image_urls = std::move(converted.image_urls);
  // A relative or scheme-relative og:image names an image of the page.
  if (article.og.image_url)
    article.og.image_url = resolved_reference(references_base, *article.og.image_url);
  article.title = article.og.title ? *article.og.title : head_title.value_or("Untitled");
  return article;
}

namespace {

// The texts an article shows cut to their lengths, and an Open Graph image kept only when it is
// a web address (a preview is fetched from it and meta.json keeps it).
ExtractedArticle fitted(ExtractedArticle article) {
  cap_text(article.title, kMaxNameBytes);
  cap_text(article.og.title, kMaxNameBytes);
  cap_text(article.og.site_name, kMaxNameBytes);
  cap_text(article.og.description, kMaxDescriptionBytes);
  if (article.og.image_url && !is_web_address(*article.og.image_url)) article.og.image_url.reset();
  return article;
}

}  // namespace

Result<FetchedArticle> fetch_article(const HttpClient& client, std::string_view url,
                                     std::string_view known_title) {
  if (auto video = detect_video(url)) {
    if (video->kind == VideoSource::YouTube)
      return FetchedArticle{youtube_article(client, url, video->id)};
    return FetchedArticle{vimeo_article(client, url)};
  }
  HttpResult result = client.get(url, &page_gate(), client.options().reading.article.max_page_bytes,
                                 FetchKind::Page);
  if (auto* error = std::get_if<HttpError>(&result)) {
    if (error->kind == HttpError::Read)
      return fail("Failed to read article: " + error->description);
    return fail("Failed to fetch article: " + error->description);
  }
  HttpResponse& response = std::get<HttpResponse>(result);
  // An error page is not the article.
  if (!is_success(response.status))
    return fail("Failed to fetch article: HTTP status " + std::to_string(response.status));
  const std::optional<std::string_view> type =
      response.content_type ? std::optional<std::string_view>(*response.content_type)
                            : std::nullopt;
  if (const BodyKind kind = classify_answer(type, response.body);
      kind != BodyKind::Html || !response.complete) {
    return FetchedArticle{linked_file_article(url, known_title, kind, type)};
  }
  std::string base = response.url.empty() ? std::string(url) : std::move(response.url);
  return FetchedArticle{FetchedArticle::Page{std::move(response.body),
                                             std::move(response.content_type), std::move(base),
                                             client.options().reading.page}};
}

Result<ExtractedArticle> extract_fetched(FetchedArticle fetched) {
  auto* page = std::get_if<FetchedArticle::Page>(&fetched.content);
  if (page == nullptr) return fitted(std::get<ExtractedArticle>(std::move(fetched.content)));
  const std::string text = decode_html_page(page->body, page->content_type);
  // A page may be tens of megabytes: the answer is let go once its text is decoded.
  std::string().swap(page->body);
  auto article = extract_page(text, page->base_url, page->limits);
  if (!article) return article;
  return fitted(std::move(*article));
}

Result<ExtractedArticle> fetch_and_extract(const HttpClient& client, std::string_view url,
                                           std::string_view known_title) {
  auto fetched = fetch_article(client, url, known_title);
  if (!fetched) return std::move(fetched).take_error();
  return extract_fetched(std::move(*fetched));
}

}  // namespace doroze::feeds
