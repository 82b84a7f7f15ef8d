#include "feeds/images/localize.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <system_error>

#include "feeds/extract/markdown_text.hpp"
#include "feeds/images/icon.hpp"
#include "feeds/images/kept_address.hpp"
#include "feeds/images/picture.hpp"
#include "feeds/images/picture_names.hpp"
#include "feeds/url/url.hpp"
#include "support/files.hpp"
#include "support/folder_replace.hpp"
#include "support/folder_walk.hpp"
#include "support/json.hpp"
#include "support/slug.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

// The images folder inside the article's folder, made when missing and never followed when a
// link stands there.
Result<UniqueFd> images_folder(int article_fd) {
  return open_folder_below(article_fd, kImagesFolder, MissingFolders::Made);
}

// The body of a GET, with the wording of the caller's two failures.
// `refused`, when given, learns whether the client refused the address for safety, and
// `passing`, whether the failure may pass (time, the network: neither safety nor a cap).
Result<std::string> get_bytes(const HttpClient& client, std::string_view url,
                              std::string_view send_failure, std::string_view read_failure,
                              std::size_t max_bytes = 0, bool* refused = nullptr,
                              bool* passing = nullptr) {
  HttpResult result = client.get(url, nullptr, max_bytes, FetchKind::Picture);
  if (auto* error = std::get_if<HttpError>(&result)) {
    if (refused != nullptr) *refused = error->refused;
    if (passing != nullptr) *passing = !error->refused && !error->too_large;
    std::string_view prefix = error->kind == HttpError::Read ? read_failure : send_failure;
    return fail(std::string(prefix) + error->description);
  }
  std::string& body = std::get<HttpResponse>(result).body;
  return std::move(body);
}

// Decoded, reduced to the stored size and encoded as JPEG.
Result<std::string> stored_jpeg(std::string_view bytes, const PictureLimits& limits,
                                std::string_view decode_failure, std::string_view encode_failure) {
  auto picture = decode_picture(bytes, limits);
  if (!picture.ok()) return fail(std::string(decode_failure) + picture.error());
  auto shrunk = shrink_for_storing(*picture);
  if (!shrunk.ok()) return fail(std::string(encode_failure) + shrunk.error());
  auto jpeg = encode_jpeg(*shrunk, kStoredImageQuality);
  if (!jpeg.ok()) return fail(std::string(encode_failure) + jpeg.error());
  return jpeg;
}

// Whether the character at `at` is escaped by an odd run of backslashes before it.
bool is_escaped(std::string_view text, std::size_t at) {
  std::size_t slashes = 0;
  while (slashes < at && text[at - 1 - slashes] == '\\') ++slashes;
  return slashes % 2 == 1;
}

// Where the "![" of the image whose description closes at `close` (its "](") begins: the "["
// that balances it, on the same line. npos when the brackets close a link's text instead.
std::size_t image_opening(std::string_view markdown, std::size_t close) {
  int depth = 1;
  for (std::size_t at = close; at-- > 0;) {
    const char c = markdown[at];
    if (c == '\n') return std::string::npos;
    if ((c != '[' && c != ']') || is_escaped(markdown, at)) continue;
    depth += c == ']' ? 1 : -1;
    if (depth > 0) continue;
    if (at == 0 || markdown[at - 1] != '!' || is_escaped(markdown, at - 1))
      return std::string::npos;
    return at - 1;
  }
  return std::string::npos;
}

// A refused picture's description written in its place (after `out`, before `after`): as text,
// parted by a space from the words on either side. Where there is none and the picture began a
// line, `line_start` learns where the text after it will begin that line.
void put_description(std::string& out, std::string_view description, std::string_view after,
                     std::size_t& line_start) {
  if (description.find_first_not_of(" \t") == std::string_view::npos) {
    if (begins_line(out)) line_start = out.size();
    return;
  }
  if (joins_text_before(out)) out += ' ';
  append_markdown_description(out, description);
  if (joins_text_after(after)) out += ' ';
}

bool is_stem_character(UChar32 c) { return c == '_' || is_alphanumeric(static_cast<char32_t>(c)); }

}  // namespace

Result<void> download_file(const HttpClient& client, std::string_view url, int folder_fd,
                           std::string_view name) {
  HttpResult result = client.get(url, nullptr, 0, FetchKind::Icon);
  if (auto* error = std::get_if<HttpError>(&result)) {
    return fail(
        (error->kind == HttpError::Read ? "Favicon read failed: " : "Favicon download failed: ") +
        error->description);
  }
  const HttpResponse& response = std::get<HttpResponse>(result);
  // An error page is no icon.
  if (!is_success(response.status))
    return fail("Favicon download failed: HTTP status " + std::to_string(response.status));
  // An icon file is read by the best picture it holds.
  const std::optional<std::string> from_icon = icon_picture(response.body);
  const std::string_view bytes = from_icon ? std::string_view(*from_icon) : response.body;
  if (!is_decodable_picture(bytes)) return fail("Favicon save failed: the answer is no picture");
  auto picture = decode_picture(bytes, client.options().reading.picture);
  if (!picture.ok()) return fail("Favicon save failed: " + picture.error());
  auto fitted = fit_into_box(*picture, kFaviconSide, kFaviconSide);
  if (!fitted.ok()) return fail("Favicon save failed: " + fitted.error());
  auto encoded = encode_for_path(*fitted, std::filesystem::path(name));
  if (!encoded.ok()) return fail("Favicon save failed: " + encoded.error());
  if (auto written = atomic_replace_at(folder_fd, name, *encoded); !written.ok())
    return fail("Favicon save failed: " + written.error());
  return {};
}

Result<void> download_preview(const HttpClient& client, std::string_view url, int folder_fd,
                              std::string_view name, std::size_t max_bytes, bool* passing) {
  auto bytes =
      get_bytes(client, url, "Preview download failed: ", "Preview read failed: ", max_bytes,
                nullptr, passing);
  if (!bytes.ok()) return std::move(bytes).take_error();
  auto jpeg = stored_jpeg(*bytes, client.options().reading.picture,
                          "Preview decode failed: ", "Preview encode failed: ");
  if (!jpeg.ok()) return std::move(jpeg).take_error();
  if (auto written = write_staged_file_at(folder_fd, name, *jpeg); !written.ok())
    return fail("Preview write failed: " + written.error());
  return {};
}

ImageUrlMap localize_images(const HttpClient& client, const std::vector<std::string>& urls,
                            int article_fd, std::chrono::steady_clock::time_point deadline,
                            std::vector<std::string>* left_for_later) {
  const ArticleLimits& limits = client.options().reading.article;
  ImageUrlMap map;
  StoredImages stored;
  PictureNames names = PictureNames::of_folder(article_fd);
  UniqueFd images;
  std::size_t fetched = 0;
  bool spent = false;
  KeptAddressJudge kept(client);
  bool spent_on_time = false;
  for (const std::string& url : urls) {
    if (map.contains(url)) continue;  // an image shown twice is fetched once
    // An address the client refuses by its text is refused past the article's limits too.
    if (client.refuses_address(url)) {
      map[url] = std::string(kRefusedImage);
      continue;
    }
    // Past the article's share of pictures or of time, the rest keep their remote addresses.
    if (!spent && std::chrono::steady_clock::now() >= deadline) spent_on_time = true;
    spent = spent || spent_on_time || fetched == limits.max_images;
    if (spent) {
      if (kept.refuses(url)) {
        map[url] = std::string(kRefusedImage);
      } else if (spent_on_time && left_for_later != nullptr) {
        left_for_later->push_back(url);
      }
      continue;
    }
    ++fetched;
    bool refused = false;
    bool passing = false;
    auto store = [&]() -> Result<std::string> {
      auto folder = images_folder(article_fd);
      if (!folder.ok()) return std::move(folder).take_error();
      images = std::move(*folder);
      auto bytes = get_bytes(client, url, "", "", limits.max_image_bytes, &refused, &passing);
      if (!bytes.ok()) return std::move(bytes).take_error();
      const std::string name = names.name_for(url);
      auto jpeg = stored_jpeg(*bytes, client.options().reading.picture, "", "");
      if (!jpeg.ok()) return std::move(jpeg).take_error();
      if (auto written = write_staged_file_at(images.get(), name, *jpeg); !written.ok())
        return std::move(written).take_error();
      stored.emplace_back(name, ImageManifestEntry{url, bytes->size(), jpeg->size()});
      names.claim(url, name);
      return name;
    };
    auto name = store();
    if (name.ok()) {
      map[url] = "images/" + *name;
    } else if (refused || kept.refuses(url)) {
      map[url] = std::string(kRefusedImage);
    } else {
      map[url] = url;
      if (passing && left_for_later != nullptr) left_for_later->push_back(url);
    }
  }
  if (!stored.empty() && images) (void)write_image_manifest(images.get(), stored);
  return map;
}

std::string image_file_stem(std::string_view url) {
  std::string segment = "image";
  if (auto parsed = Url::parse(url); parsed.ok() && !parsed->has_opaque_path()) {
    std::string path = parsed->path();
    std::size_t slash = path.rfind('/');
    segment = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  segment = segment.substr(0, segment.find('.'));
  std::string stem;
  for (int32_t at = 0, length = static_cast<int32_t>(segment.size()); at < length;) {
    UChar32 c;
    U8_NEXT(segment.data(), at, length, c);
    if (c >= 0 && is_stem_character(c)) {
      append_utf8(stem, static_cast<char32_t>(c));
    } else {
      stem += '-';
    }
  }
  std::size_t first = stem.find_first_not_of('-');
  if (first == std::string::npos) return "image";
  stem = stem.substr(first, stem.find_last_not_of('-') - first + 1);
  stem.resize(utf8_prefix(stem, kMaxImageStem).size());
  return stem;
}

std::string image_manifest_text(const StoredImages& stored) {
  // A later image of the same name replaces the earlier one in its place.
  std::vector<const std::pair<std::string, ImageManifestEntry>*> members;
  std::unordered_map<std::string_view, std::size_t> slot;
  for (const auto& item : stored) {
    auto [at, fresh] = slot.try_emplace(item.first, members.size());
    if (fresh) {
      members.push_back(&item);
    } else {
      members[at->second] = &item;
    }
  }
  TextWriter<Pretty> out;
  out.begin_object(members.size());
  for (const auto* member : members) {
    out.key(member->first);
    Codec<ImageManifestEntry>::write(member->second, out);
  }
  out.end_object();
  return out.take();
}

Result<void> write_image_manifest(int images_fd, const StoredImages& stored) {
  return write_staged_file_at(images_fd, "manifest.json", image_manifest_text(stored));
}

std::string rewrite_image_links(std::string markdown, const ImageUrlMap& map) {
  for (const auto& [remote, local] : map) {
    if (remote == local || remote.empty()) continue;
    // The address stands in the Markdown as a destination, escaped as the converter writes it.
    const std::string from = "](" + markdown_destination(remote) + ")";
    const bool refused = local == kRefusedImage;
    const std::string to = refused ? std::string() : "](" + markdown_destination(local) + ")";
    std::string out;
    std::size_t start = 0;
    // Where a picture without a description stood at a line's start: the text after it takes
    // its place there.
    std::size_t line_start = std::string::npos;
    const auto append_text = [&](std::size_t end) {
      if (end == start) return;
      out.append(markdown, start, end - start);
      if (line_start != std::string::npos) escape_line_start(out, line_start);
      line_start = std::string::npos;
    };
    for (std::size_t at = markdown.find(from); at != std::string::npos;
         at = markdown.find(from, at + from.size())) {
      if (!refused) {
        append_text(at);
        out += to;
        start = at + from.size();
        continue;
      }
      // A refused image keeps its description as text; a link to the address stays a link.
      const std::size_t opening = image_opening(markdown, at);
      if (opening == std::string::npos || opening < start) continue;
      append_text(opening);
      const std::string description =
          unescaped_markdown_text(std::string_view(markdown).substr(opening + 2, at - opening - 2));
      start = at + from.size();
      put_description(out, description, std::string_view(markdown).substr(start), line_start);
    }
    if (start == 0) continue;
    append_text(markdown.size());
    markdown = std::move(out);
  }
  return markdown;
}

}  // namespace doroze::feeds
