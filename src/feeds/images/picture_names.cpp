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

// Whether a manifest's name is one this program makes (a stem of letters, numbers, "_" and "-",
// and the picture ending), so that a name read back from the disk never leads a write out of the
// images folder or onto a file that is not a picture.
bool is_picture_name(std::string_view name) {
  if (!name.ends_with(kImageFileEnding)) return false;
  const std::string_view stem = name.substr(0, name.size() - kImageFileEnding.size());
  if (stem.empty() || stem.size() > kMaxImageStem + 16) return false;
  for (int32_t at = 0, length = static_cast<int32_t>(stem.size()); at < length;) {
    UChar32 c;
    U8_NEXT(stem.data(), at, length, c);
    if (c < 0 || !(c == '-' || c == '_' || is_alphanumeric(static_cast<char32_t>(c)))) return false;
  }
  return true;
}

std::map<std::string, ImageManifestEntry> read_manifest(int article_fd) {
  auto images = open_folder_below(article_fd, kImagesFolder, MissingFolders::Refused);
  if (!images.ok()) return {};
  UniqueFd file(
      ::openat(images->get(), "manifest.json", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (static_cast<std::size_t>(st.st_size) > kMostManifestBytes) return {};
  auto text = read_up_to(file.get(), static_cast<std::size_t>(st.st_size));
  if (!text) return {};
  auto manifest = read_json_text<std::map<std::string, ImageManifestEntry>>(*text);
  if (!manifest) return {};
  return std::move(*manifest);
}

}  // namespace

PictureNames PictureNames::of_folder(int article_fd) {
  PictureNames names;
  for (const auto& [name, entry] : read_manifest(article_fd)) {
    if (!is_picture_name(name)) continue;
    names.taken_.insert(name);
    names.by_url_.try_emplace(entry.original_url, name);
  }
  return names;
}

std::string PictureNames::name_for(const std::string& url) const {
  if (const auto known = by_url_.find(url); known != by_url_.end()) return known->second;
  const std::string ending(kImageFileEnding);
  return first_free_name(
             image_file_stem(url),
             [&](std::string_view stem) { return taken_.contains(std::string(stem) + ending); }) +
         ending;
}

void PictureNames::claim(const std::string& url, const std::string& name) {
  taken_.insert(name);
  by_url_.insert_or_assign(url, name);
}

}  // namespace doroze::feeds
