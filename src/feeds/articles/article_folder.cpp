#include "feeds/articles/article_folder.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <vector>

#include "feeds/images/kept_address.hpp"
#include "feeds/images/localize.hpp"
#include "support/codec.hpp"
#include "support/folder_replace.hpp"

namespace doroze::feeds {
namespace {

bool is_plain_file_at(int folder_fd, std::string_view name) {
  struct stat st {};
  return ::fstatat(folder_fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

// The pictures left for later that entry.json names: the first of them, as many as an article
// may fetch and within a small share of the record's size (a hostile page's thousands of long
// addresses must not make a record too large to read). One named is enough for the retry,
// which fetches them all again.
constexpr std::size_t kMostNamedBytes = 64 * 1024;

std::optional<std::vector<std::string>> named_for_later(std::vector<std::string> left,
                                                        std::size_t most) {
  if (left.empty()) return std::nullopt;
  std::size_t bytes = 0;
  std::size_t kept = 0;
  while (kept < left.size() && kept < most &&
         (kept == 0 || bytes + left[kept].size() <= kMostNamedBytes)) {
    bytes += left[kept].size();
    ++kept;
  }
  left.resize(kept);
  return left;
}

}  // namespace

Result<WrittenArticleFolder> write_article_folder(const HttpClient& client,
                                                  const ArticlePlace& place,
                                                  ArticleFolderContent content,
                                                  EarlierFiles earlier,
                                                  std::chrono::steady_clock::time_point deadline,
                                                  const CommitGuard& guard) {
  const ArticleLimits& limits = client.options().reading.article;
  ExtractedArticle& article = content.article;
  // Refused before a picture is fetched or a folder touched.
  if (article.markdown.size() > limits.max_text_bytes) {
    return fail(fmt::format("The article's text is larger than {} bytes ({} bytes)",
                            limits.max_text_bytes, article.markdown.size()));
  }
  auto replacement = FolderReplacement::begin_at(place.parent_fd, place.name, earlier);
  if (!replacement.ok()) return std::move(replacement).take_error();
  const int staging = replacement->staging_fd();

  // A preview the client refuses for safety is neither fetched nor kept in meta.json.
  if (article.og.image_url && client.refuses_address(*article.og.image_url))
    article.og.image_url.reset();
  // The images and the preview share the article's time: a picture under way when that runs
  // out is cut. Each may take the bytes of one picture.
  const HttpClient pictures = client.until(deadline, limits.time_budget);
  std::vector<std::string> left_for_later;
  const ImageUrlMap local =
      localize_images(pictures, article.image_urls, staging, deadline, &left_for_later);
  const std::string markdown = rewrite_image_links(std::move(article.markdown), local);

  bool preview_stored = false;
  // Whether the preview was cut by the article's time or failed for a cause that may pass.
  bool preview_passing = std::chrono::steady_clock::now() >= deadline;
  if (article.og.image_url && !preview_passing) {
    preview_stored = download_preview(pictures, *article.og.image_url, staging, kPreviewFile,
                                      limits.max_image_bytes, &preview_passing)
                         .ok();
    if (preview_stored && content.preview_in_meta) article.og.preview_path = kPreviewFile;
  }
  // A preview left as its address in meta.json is judged as the pictures kept so are.
  if (article.og.image_url && !preview_stored &&
      KeptAddressJudge(client).refuses(*article.og.image_url))
    article.og.image_url.reset();
  // A preview a passing cause left unstored is fetched again like the pictures, unless one from
  // an earlier write stands in the folder.
  if (article.og.image_url && !preview_stored && preview_passing &&
      !is_plain_file_at(staging, kPreviewFile))
    left_for_later.push_back(*article.og.image_url);
  // A feed entry names them for the next refresh of its feed.
  if (content.entry_record) {
    content.entry_record->pictures_left =
        named_for_later(std::move(left_for_later), limits.max_images);
  }

  const std::string text =
      compose_article(content.frontmatter, time_of_writing(), preview_stored, markdown);
  if (auto written = write_staged_file_at(staging, kArticleFile, text); !written.ok())
    return std::move(written).take_error();
  if (auto written = write_staged_file_at(staging, kMetaFile, to_pretty(article.og)); !written.ok())
    return std::move(written).take_error();
  if (content.entry_record) {
    if (auto written =
            write_staged_file_at(staging, kEntryRecordFile, to_pretty(*content.entry_record));
        !written.ok())
      return std::move(written).take_error();
  }
  // Whether a preview stands in the folder once it is in place: one carried over from an
  // earlier write counts.
  const bool has_preview = is_plain_file_at(staging, kPreviewFile);
  // Flushed before the guard and the swap made durable after it, so that the feed's lock is held
  // only for the swap.
  if (auto flushed = replacement->flush(); !flushed.ok()) return std::move(flushed).take_error();
  const auto swap = [&]() -> Result<void> { return replacement->swap_in(); };
  if (auto swapped = guard ? guard(swap) : swap(); !swapped.ok())
    return std::move(swapped).take_error();
  replacement->sync_parent();

  WrittenArticleFolder result{place.shown, place.shown / std::string(kArticleFile), std::nullopt,
                              std::move(article.og)};
  if (has_preview) result.preview_path = place.shown / std::string(kPreviewFile);
  return result;
}

}  // namespace doroze::feeds
