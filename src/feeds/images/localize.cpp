#include "feeds/images/localize.hpp"

#include <errno.h>
#include <fcntl.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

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

// Looks texts up by a view of them, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// Where the destination that begins at `from` (after a "](") closes: its first ")" that no
// backslash escapes. npos when white space, a line's end or another "](" comes first, as none
// stands in a destination the converter writes (it percent-encodes white space and escapes
// parentheses), so no byte is looked at twice.
std::size_t destination_end(std::string_view markdown, std::size_t from) {
  for (std::size_t at = from; at < markdown.size(); ++at) {
    const char c = markdown[at];
    if (c == ')') return at;
    if (static_cast<unsigned char>(c) <= 0x20) return std::string::npos;
    if (c == ']' && at + 1 < markdown.size() && markdown[at + 1] == '(') return std::string::npos;
    if (c == '\\') ++at;
  }
  return std::string::npos;
}

// The names of stored pictures the Markdown shows: every "images/<name>" destination.
std::unordered_set<std::string_view> shown_picture_names(std::string_view markdown) {
  constexpr std::string_view kLink = "](images/";
  std::unordered_set<std::string_view> names;
  for (std::size_t at = markdown.find(kLink); at != std::string::npos;
       at = markdown.find(kLink, at + kLink.size())) {
    const std::size_t from = at + kLink.size();
    const std::size_t end = destination_end(markdown, from);
    if (end != std::string::npos) names.insert(markdown.substr(from, end - from));
  }
  return names;
}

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

LocalizedImages localize_images(const HttpClient& client, const std::vector<std::string>& urls,
                                int article_fd, std::chrono::steady_clock::time_point deadline,
                                EarlierPictures earlier) {
  const ArticleLimits& limits = client.options().reading.article;
  LocalizedImages out;
  ImageUrlMap& map = out.links;
  PictureNames names = PictureNames::of_folder(article_fd);
  UniqueFd images;
  // Pictures fetched, shown from an earlier write, and left for later past the deadline: the
  // article's share counts them all.
  std::size_t counted = 0;
  bool spent = false;
  KeptAddressJudge kept(client);
  bool spent_on_time = false;
  const auto show_stored = [&](const std::string& url,
                               std::pair<std::string, ImageManifestEntry> picture) {
    map[url] = "images/" + picture.first;
    out.stored.push_back(std::move(picture));
  };
  for (const std::string& url : urls) {
    if (map.contains(url)) continue;  // an image shown twice is fetched once
    auto before = names.stored(url);
    if (before && earlier == EarlierPictures::Kept) {
      ++counted;
      show_stored(url, std::move(*before));
      continue;
    }
    // An address the client refuses by its text is refused past the article's limits too. A
    // picture stored before is a file of ours: showing it asks nothing of the address.
    if (client.refuses_address(url)) {
      if (before) {
        ++counted;
        show_stored(url, std::move(*before));
      } else {
        map[url] = std::string(kRefusedImage);
      }
      continue;
    }
    const auto parsed = Url::parse(url);
    const Url* address = parsed.ok() ? &*parsed : nullptr;
    // Past the article's share of pictures or of time, the rest keep their remote addresses.
    if (!spent && std::chrono::steady_clock::now() >= deadline) spent_on_time = true;
    spent = spent || spent_on_time || counted >= limits.max_images;
    if (spent) {
      if (before) {
        ++counted;
        show_stored(url, std::move(*before));
      } else if (kept.refuses(url, address)) {
        map[url] = std::string(kRefusedImage);
      } else if (spent_on_time && counted < limits.max_images) {
        ++counted;
        out.left_for_later.push_back(url);
      }
      continue;
    }
    ++counted;
    bool refused = false;
    bool passing = false;
    auto store = [&]() -> Result<std::string> {
      auto folder = images_folder(article_fd);
      if (!folder.ok()) return std::move(folder).take_error();
      images = std::move(*folder);
      auto bytes = get_bytes(client, url, "", "", limits.max_image_bytes, &refused, &passing);
      if (!bytes.ok()) return std::move(bytes).take_error();
      const std::string name = names.name_for(url, address);
      auto jpeg = stored_jpeg(*bytes, client.options().reading.picture, "", "");
      if (!jpeg.ok()) return std::move(jpeg).take_error();
      if (auto written = write_staged_file_at(images.get(), name, *jpeg); !written.ok())
        return std::move(written).take_error();
      out.stored.emplace_back(name, ImageManifestEntry{url, bytes->size(), jpeg->size()});
      names.claim(url, name);
      return name;
    };
    auto name = store();
    if (name.ok()) {
      map[url] = "images/" + *name;
    } else if (before) {
      show_stored(url, std::move(*before));
    } else if (refused || kept.refuses(url, address)) {
      map[url] = std::string(kRefusedImage);
    } else {
      map[url] = url;
      if (passing) out.left_for_later.push_back(url);
    }
  }
  return out;
}

std::string image_file_stem(std::string_view url) {
  auto parsed = Url::parse(url);
  return parsed.ok() ? image_file_stem(*parsed) : std::string("image");
}

std::string image_file_stem(const Url& parsed) {
  std::string segment = "image";
  if (!parsed.has_opaque_path()) {
    std::string path = parsed.path();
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

Result<void> keep_shown_pictures(int article_fd, std::string_view markdown,
                                 const StoredImages& stored) {
  auto images = open_folder_below(article_fd, kImagesFolder, MissingFolders::Refused);
  if (!images.ok()) return {};  // no picture was ever stored
  const std::unordered_set<std::string_view> shown = shown_picture_names(markdown);
  StoredImages members;
  std::unordered_set<std::string> named;
  const auto add = [&](const std::string& name, const ImageManifestEntry& entry) {
    if (shown.contains(name) && named.insert(name).second) members.emplace_back(name, entry);
  };
  for (const auto& [name, entry] : stored) add(name, entry);
  for (const auto& [name, entry] : read_image_manifest(article_fd)) add(name, entry);

  auto present = names_in_folder(images->get());
  if (!present.ok()) return std::move(present).take_error();
  for (const std::string& name : *present) {
    if (named.contains(name)) continue;
    // Only files are removed: a write carries no folder into its images.
    if (::unlinkat(images->get(), name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR)
      return fail(os_error(errno));
  }
  if (members.empty()) {
    // A folder that holds something not ours (a folder planted there) stays.
    if (::unlinkat(article_fd, std::string(kImagesFolder).c_str(), AT_REMOVEDIR) != 0 &&
        errno != ENOENT && errno != ENOTEMPTY)
      return fail(os_error(errno));
    return {};
  }
  return write_image_manifest(images->get(), members);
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

std::string rewrite_image_links(std::string_view markdown, const ImageUrlMap& map) {
  // The addresses as they stand in the Markdown, escaped as the converter writes them.
  std::unordered_map<std::string, const std::string*, TextHash, std::equal_to<>> by_destination;
  by_destination.reserve(map.size());
  for (const auto& [remote, local] : map) {
    if (remote == local || remote.empty()) continue;
    by_destination.emplace(markdown_destination(remote), &local);
  }
  if (by_destination.empty()) return std::string(markdown);
  std::string out;
  out.reserve(markdown.size());
  std::size_t start = 0;
  // Where a picture without a description stood at a line's start: the text after it takes its
  // place there.
  std::size_t line_start = std::string::npos;
  const auto append_text = [&](std::size_t end) {
    if (end == start) return;
    out.append(markdown, start, end - start);
    if (line_start != std::string::npos) escape_line_start(out, line_start);
    line_start = std::string::npos;
  };
  for (std::size_t at = markdown.find("]("); at != std::string::npos;) {
    const std::size_t end = destination_end(markdown, at + 2);
    if (end == std::string::npos) {
      at = markdown.find("](", at + 2);
      continue;
    }
    const auto found = by_destination.find(markdown.substr(at + 2, end - at - 2));
    const std::size_t next = markdown.find("](", end);
    if (found == by_destination.end()) {
      at = next;
      continue;
    }
    const std::string& local = *found->second;
    if (local != kRefusedImage) {
      append_text(at);
      out += "](";
      append_markdown_destination(out, local);
      out += ')';
      start = end + 1;
    } else if (const std::size_t opening = image_opening(markdown, at);
               opening != std::string::npos && opening >= start) {
      // A refused image keeps its description as text; a link to the address stays a link.
      append_text(opening);
      const std::string description =
          unescaped_markdown_text(markdown.substr(opening + 2, at - opening - 2));
      start = end + 1;
      put_description(out, description, markdown.substr(start), line_start);
    }
    at = next;
  }
  append_text(markdown.size());
  return out;
}

}  // namespace doroze::feeds
