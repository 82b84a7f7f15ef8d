#include "feeds/extract/article.hpp"

#include <optional>

#include "feeds/extract/html_to_markdown.hpp"
#include "feeds/extract/readability.hpp"
#include "feeds/extract/video.hpp"
#include "feeds/fetch/charset.hpp"
#include "feeds/url/url.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

bool is_web_address(std::string_view text) {
  auto url = Url::parse(text);
  return url && (url->scheme() == "http" || url->scheme() == "https");
}

ResolveReference resolver_for(std::string_view base_url) {
  auto base = Url::parse(base_url);
  if (!base.ok()) return [](std::string_view) { return std::optional<std::string>(); };
  return [base = std::move(*base)](std::string_view reference) -> std::optional<std::string> {
    auto resolved = Url::parse(reference, &base);
    if (!resolved.ok()) return std::nullopt;
    return resolved->href();
  };
}

// The body of a GET as text, or nothing when the request or the body failed.
std::optional<std::string> get_text(const HttpClient& client, std::string_view url) {
  HttpResult result = client.get(url);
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

}  // namespace

OgMetadata fetch_open_graph(const HttpClient& client, std::string_view url) {
  auto page = get_text(client, url);
  return page ? read_open_graph(*page) : OgMetadata{};
}

Result<ExtractedArticle> extract_page(std::string_view page, std::string_view base_url,
                                      const PageReadingLimits& limits) {
  if (auto fits = html::check_page_size(page, limits); !fits) {
    return fail("Failed to read article: " + fits.error());
  }
  ExtractedArticle article;
  article.og = read_open_graph(page);
  const std::string prepared = fix_lazy_images(page);
  if (auto readable = extract_readable(prepared, resolver_for(base_url), limits)) {
    article.markdown = dom_to_markdown(readable->doc, readable->content);
  } else {
    std::string notice(kExtractionFailedNotice);
    notice += '\n';
    notice += utf8_prefix(page, kRawPageLimit);
    auto markdown = html_to_markdown(notice);
    if (!markdown.ok()) return fail("Markdown conversion failed: " + markdown.error());
    article.markdown = std::move(*markdown);
  }
  article.image_urls = markdown_image_urls(article.markdown);
  if (article.og.title)
    article.title = *article.og.title;
  else
    article.title = html_title(page).value_or("Untitled");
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

Result<ExtractedArticle> fetch_and_extract_unfitted(const HttpClient& client,
                                                    std::string_view url) {
  if (auto video = detect_video(url)) {
    if (video->kind == VideoSource::YouTube) return youtube_article(client, url, video->id);
    return vimeo_article(client, url);
  }
  HttpResult result = client.get(url);
  if (auto* error = std::get_if<HttpError>(&result)) {
    if (error->kind == HttpError::Read)
      return fail("Failed to read article: " + error->description);
    return fail("Failed to fetch article: " + error->description);
  }
  const HttpResponse& response = std::get<HttpResponse>(result);
  // An error page is not the article.
  if (!is_success(response.status))
    return fail("Failed to fetch article: HTTP status " + std::to_string(response.status));
  const std::string page = decode_body_text(response.body, response.content_type);
  return extract_page(page, response.url.empty() ? url : std::string_view(response.url),
                      client.options().reading.page);
}

}  // namespace

Result<ExtractedArticle> fetch_and_extract(const HttpClient& client, std::string_view url) {
  auto article = fetch_and_extract_unfitted(client, url);
  if (!article) return article;
  return fitted(std::move(*article));
}

}  // namespace doroze::feeds
