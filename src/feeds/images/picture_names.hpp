#pragma once
// The names of an article's stored pictures. A picture is named after its address's last path
// segment, and different addresses can make one name (/a/photo.jpg and /b/photo.jpg, the
// "image.php" of a gallery): the first keeps the plain name and a later one gets a suffix
// ("photo-2.thumb.jpg"), as article folders do, so no picture replaces another. The same
// address is one file.
//
// An article saved again keeps the names its images folder's manifest.json gives: an address it
// names keeps its file's name, and no other address takes one of those names, so a save renames
// no stored picture and overwrites none but its own (and a retry overwrites none). (An article
// stored when two addresses could share a name keeps that file for the address its manifest names;
// the other gets a file of its own.)

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "feeds/images/localize.hpp"

namespace doroze {
class Url;
}

namespace doroze::feeds {

// The members of the manifest.json in the `images` folder of the article folder `article_fd`
// whose names are ones this program makes (a stem of letters, numbers, "_" and "-", and the
// picture ending), so that a name read back never leads a write out of the folder or onto a
// file that is not a picture; none when there is no manifest that reads.
std::map<std::string, ImageManifestEntry> read_image_manifest(int article_fd);

class PictureNames {
 public:
  // The names the manifest of the article folder `article_fd` gives.
  static PictureNames of_folder(int article_fd);

  // The file name for the picture of `url` (`parsed` when it parses): its own from before, else
  // the first free one.
  std::string name_for(const std::string& url, const Url* parsed) const;

  // The picture an earlier write stored for `url`, when the manifest names it and its file
  // stands in the images folder: its name and its manifest member.
  std::optional<std::pair<std::string, ImageManifestEntry>> stored(const std::string& url) const;

  // The name is the address's from now on.
  void claim(const std::string& url, const std::string& name);

 private:
  std::unordered_map<std::string, std::string> by_url_;
  std::unordered_set<std::string> taken_;
  // The earlier write's pictures whose files stand, by address.
  std::unordered_map<std::string, std::pair<std::string, ImageManifestEntry>> stored_;
};

}  // namespace doroze::feeds
