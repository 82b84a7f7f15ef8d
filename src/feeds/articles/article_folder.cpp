#include "feeds/articles/article_folder.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <vector>

#include "feeds/images/kept_address.hpp"
#include "feeds/images/localize.hpp"
#include "feeds/store/store_files.hpp"
#include "support/codec.hpp"
#include "support/files.hpp"
#include "support/folder_replace.hpp"

namespace doroze::feeds {
namespace {

bool is_plain_file_at(int folder_fd, std::string_view name) {
  struct stat st {};
  return ::fstatat(folder_fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

// article.md is at most the article's text and its frontmatter; anything far larger is not ours.
constexpr std::size_t kMostStoredArticleBytes = 64u << 20;
constexpr std::size_t kMostMetaBytes = 1u << 20;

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
  LocalizedImages localized =
      localize_images(pictures, article.image_urls, staging, deadline, content.earlier);
  const std::string markdown = rewrite_image_links(article.markdown, localized.links);
  if (auto kept = keep_shown_pictures(staging, markdown, localized.stored); !kept.ok())
    return std::move(kept).take_error();
  std::vector<std::string>& left_for_later = localized.left_for_later;

  // A preview an earlier write stored stays: a retry keeps it as it is, a save fetches it again
  // and shows the stored one when that fails (a page that names no preview now leaves the file
  // as it was, unspoken of).
  const bool preview_before = is_plain_file_at(staging, kPreviewFile);
  bool preview_stored = preview_before && content.earlier == EarlierPictures::Kept;
  const bool preview_fetched = article.og.image_url && !preview_stored && content.fetch_preview;
  // Whether the preview was cut by the article's time or failed for a cause that may pass.
  bool preview_passing = std::chrono::steady_clock::now() >= deadline;
  if (preview_fetched && !preview_passing) {
    preview_stored = download_preview(pictures, *article.og.image_url, staging, kPreviewFile,
                                      limits.max_image_bytes, &preview_passing)
                         .ok();
  }
  if (preview_fetched && !preview_stored && preview_before) preview_stored = true;
  if (preview_fetched && !preview_stored) {
    // A preview left as its address in meta.json is judged as the pictures kept so are; one a
    // passing cause left unstored is fetched again like the pictures.
    if (KeptAddressJudge(client).refuses(*article.og.image_url)) {
      article.og.image_url.reset();
    } else if (preview_passing) {
      left_for_later.push_back(*article.og.image_url);
    }
  }
  if (preview_stored && content.preview_in_meta) article.og.preview_path = kPreviewFile;
  // A feed entry names them for the next refresh of its feed.
  if (content.entry_record)
    fit_entry_record(*content.entry_record, std::move(left_for_later), limits.max_images);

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

std::optional<StoredArticleText> read_stored_article(int folder_fd) {
  const std::optional<std::string> text =
      read_small_text_at(folder_fd, kArticleFile, kMostStoredArticleBytes);
  if (!text) return std::nullopt;
  const std::optional<ComposedArticle> parts = split_article(*text);
  if (!parts) return std::nullopt;
  StoredArticleText stored{StoredFrontmatter{std::string(parts->frontmatter)},
                           std::string(parts->markdown), OgMetadata{}};
  if (auto meta = read_small_text_at(folder_fd, kMetaFile, kMostMetaBytes)) {
    if (auto og = read_store_object<OgMetadata>(*meta)) stored.og = std::move(*og);
  }
  return stored;
}

}  // namespace doroze::feeds
