#pragma once
// Copies the pictures of the web that articles show onto the local disk: a site's favicon
// (fitted into 64×64, in the format its file name asks for), an article's preview and the
// images of its Markdown body (at most 800 pixels wide, JPEG quality 80), fetched one after
// another; and points the Markdown at the local copies. An article image that cannot be stored
// keeps its remote address, and so does every image past the article's share of pictures or
// time (feeds/limits/reading_limits.hpp), unless its name resolves where a fetch may not go
// (kept_address.hpp): then it keeps only its description. A picture stored once stays stored:
// a later write that cannot fetch it again shows the stored file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "feeds/fetch/http_client.hpp"
#include "support/codec.hpp"
#include "support/result.hpp"

namespace doroze {
class Url;
}

namespace doroze::feeds {

struct ImageManifestEntry {
  std::string original_url;
  std::uint64_t original_size = 0;    // bytes downloaded
  std::uint64_t compressed_size = 0;  // bytes of the stored JPEG
  bool operator==(const ImageManifestEntry&) const = default;
};

// One member of an images folder's manifest.json, keyed by the stored file's name.
constexpr auto describe(Of<ImageManifestEntry>) {
  using E = ImageManifestEntry;
  return record<E>(
      "ImageManifestEntry", "feeds", "One stored image of an article.",
      field("original_url", &E::original_url, "The image's address as the page wrote it."),
      field("original_size", &E::original_size, "Bytes downloaded."),
      field("compressed_size", &E::compressed_size, "Bytes of the stored JPEG."));
}

// (file name, entry) in the order the images were stored.
using StoredImages = std::vector<std::pair<std::string, ImageManifestEntry>>;

// From a remote image address to what replaces it in the Markdown: "images/<name>" for a stored
// image, the address itself for one that could not be stored, kRefusedImage for one the client
// refused for safety (http_client.hpp), which keeps only its description.
using ImageUrlMap = std::unordered_map<std::string, std::string>;
inline constexpr std::string_view kRefusedImage = "";

inline constexpr std::size_t kMaxImageStem = 50;
inline constexpr std::string_view kImageFileEnding = ".thumb.jpg";

// Every picture is written relative to an open folder (the article's, a feed's or a site's)
// under a name of our own, with an atomic replace: no path is looked up and no link followed.

// A favicon: decoded and fitted into 64×64 in the format the name's extension asks for (an ICO
// by its best image). Bytes that decode as no picture are refused and nothing is written. An
// error text.
Result<void> download_file(const HttpClient& client, std::string_view url, int folder_fd,
                           std::string_view name);

// A preview, stored as JPEG at most 800 wide in an article's staging folder
// (support/folder_replace.hpp), which the folder's commit makes durable; `max_bytes`, when not 0,
// is what its download may take. `passing`, when given, learns whether a failed download failed
// for a cause that may pass (time, the network), as localize_images tells of its pictures.
Result<void> download_preview(const HttpClient& client, std::string_view url, int folder_fd,
                              std::string_view name, std::size_t max_bytes = 0,
                              bool* passing = nullptr);

// The folder of an article's images, inside its folder.
inline constexpr std::string_view kImagesFolder = "images";

// What a write does with an address that an earlier write of the article stored: a save fetches
// it again (and keeps the stored picture when that fails), a retry of what was left keeps it as
// it is, without a request. Either way a stored picture is never dropped.
enum class EarlierPictures { FetchedAgain, Kept };

// What localize_images made of an article's images.
struct LocalizedImages {
  ImageUrlMap links;    // each address to what replaces it in the Markdown
  StoredImages stored;  // the pictures the addresses are shown from, stored now or before
  // The addresses that kept their remote form for a cause that may pass: the deadline, or a
  // request that failed for time or the network (not a cap, not safety, not an answer that is
  // no picture), no more of them than the article's share of pictures leaves room for.
  std::vector<std::string> left_for_later;
};

// Stores the images of the list in the `images` folder (made at the first one) of an article's
// staging folder (support/folder_replace.hpp), each address in a file of its own
// (picture_names.hpp); never fails. Only the first images of the article's limit are fetched,
// each address once, none once `deadline` has passed, and an image larger than the article's
// bytes for one picture is cut off and refused: the others keep their remote addresses. An
// address the client refuses for safety, by its text or when it connects, is refused whatever
// the limits, and so is one kept unstored whose name resolves where a fetch may not go
// (kept_address.hpp). An address the folder's manifest names with its file still there is shown
// from that file whenever it is not stored anew (`earlier`). The manifest is written by
// keep_shown_pictures, once the article's links are final.
LocalizedImages localize_images(
    const HttpClient& client, const std::vector<std::string>& urls, int article_fd,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
    EarlierPictures earlier = EarlierPictures::FetchedAgain);

// Leaves in the `images` folder of an article's staging folder exactly the pictures `markdown`
// shows: its manifest names those of `stored` that the Markdown shows, then those an earlier
// write stored (its manifest) that it still shows; every other file there is removed, and so is
// a folder left with no picture. The error is the file system's text.
Result<void> keep_shown_pictures(int article_fd, std::string_view markdown,
                                 const StoredImages& stored);

// The stored file's stem from the address's last path segment: before its first ".", with every
// character other than letters, numbers and "_" made "-", "-" trimmed, at most 50 bytes;
// "image" when nothing is left (or the address does not parse).
std::string image_file_stem(std::string_view url);
std::string image_file_stem(const Url& parsed);

// The text of manifest.json: one member per file name in the order the names were first
// stored, holding the entry stored last under that name.
std::string image_manifest_text(const StoredImages& stored);

Result<void> write_image_manifest(int images_fd, const StoredImages& stored);

// Every Markdown destination that is one of the remote addresses (as the converter escapes it)
// pointed at its local path; an image whose address was refused becomes its description, as
// text parted by a space from the words beside it (markdown_text.hpp). One pass over the text,
// whatever the number of addresses.
std::string rewrite_image_links(std::string_view markdown, const ImageUrlMap& map);

}  // namespace doroze::feeds
