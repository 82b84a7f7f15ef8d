/*
 * Keeps the file names of an article's pictures stable from one save to the next. The manifest is
 * read, filtered and spread over three tables: the names in use, the name of each address, and the
 * entries whose files stand. A caller looks an address up, asks for a name, then claims it. Asking
 * reserves nothing, so two new addresses with one stem can get the same name unless the first is
 * claimed before the second asks.
 */
#include "feeds/images/picture_names.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/utf8.h>

#include <map>

#include "feeds/images/localize.hpp"
#include "support/codec.hpp"
#include "support/files.hpp"
#include "support/folder_walk.hpp"
#include "support/slug.hpp"

namespace doroze::feeds {
namespace {

// A manifest of a hundred pictures is some kilobytes, even of long addresses.
constexpr std::size_t kMostManifestBytes = 4u << 20;

bool is_picture_name(std::string_view name) {
  if (!name.ends_with(kImageFileEnding)) return false;
  const std::string_view stem = name.substr(0, name.size() - kImageFileEnding.size());
  // Sizes are in bytes; the extra 16 leave room for a suffix such as "-2".
  if (stem.empty() || stem.size() > kMaxImageStem + 16) return false;
  for (int32_t at = 0, length = static_cast<int32_t>(stem.size()); at < length;) {
    UChar32 c;
    U8_NEXT(stem.data(), at, length, c);
    // U8_NEXT gives a negative c for ill-formed UTF-8. Dots and slashes fail too, so "../a" is
    // refused.
    if (c < 0 || !(c == '-' || c == '_' || is_alphanumeric(static_cast<char32_t>(c)))) return false;
  }
  return true;
}

bool is_plain_file_at(int folder_fd, const std::string& name) {
  // A symbolic link is examined itself, not its target, so it never counts as a plain file.
  struct stat st {};
  return ::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::map<std::string, ImageManifestEntry> read_image_manifest(int article_fd) {
  auto images = open_folder_below(article_fd, kImagesFolder, MissingFolders::Refused);
  if (!images.ok()) return {};
  const std::optional<std::string> text =
      read_small_text_at(images->get(), "manifest.json", kMostManifestBytes);
  if (!text) return {};
  auto manifest = read_json_text<std::map<std::string, ImageManifestEntry>>(*text);
  if (!manifest) return {};
  std::erase_if(*manifest, [](const auto& member) { return !is_picture_name(member.first); });
  return std::move(*manifest);
}

PictureNames PictureNames::of_folder(int article_fd) {
  PictureNames names;
  auto images = open_folder_below(article_fd, kImagesFolder, MissingFolders::Refused);
  for (auto& [name, entry] : read_image_manifest(article_fd)) {
    names.taken_.insert(name);
    // The map is walked in name order, so the lowest name wins an address; the others stay taken.
    names.by_url_.try_emplace(entry.original_url, name);
    if (images.ok() && is_plain_file_at(images->get(), name)) {
      // Copied out because the same call below moves the entry.
      const std::string url = entry.original_url;
      names.stored_.try_emplace(url, name, std::move(entry));
    }
  }
  // An address two members name is the first one's (as by_url_ has it).
  std::erase_if(names.stored_, [&](const auto& item) {
    // When a and b name one address and only b's file stands, by_url_ holds a and stored_ holds b,
    // so b is dropped.
    return names.by_url_.at(item.first) != item.second.first;
  });
  return names;
}

std::string PictureNames::name_for(const std::string& url, const Url* parsed) const {
  if (const auto known = by_url_.find(url); known != by_url_.end()) return known->second;
  const std::string ending(kImageFileEnding);
  const std::string stem = parsed != nullptr ? image_file_stem(*parsed) : image_file_stem(url);
  return first_free_name(
             stem,
             [&](std::string_view name) { return taken_.contains(std::string(name) + ending); }) +
         ending;
}

std::optional<std::pair<std::string, ImageManifestEntry>> PictureNames::stored(
    const std::string& url) const {
  const auto found = stored_.find(url);
  if (found == stored_.end()) return std::nullopt;
  return found->second;
}

void PictureNames::claim(const std::string& url, const std::string& name) {
  // A name the address had before stays taken.
  taken_.insert(name);
  by_url_.insert_or_assign(url, name);
}

}  // namespace doroze::feeds
