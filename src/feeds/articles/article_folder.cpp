#include "feeds/articles/article_folder.hpp"

#include <sys/stat.h>

#include "feeds/images/localize.hpp"
#include "support/codec.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

bool is_plain_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<WrittenArticleFolder> write_article_folder(const HttpClient& client,
                                                  const std::filesystem::path& folder,
                                                  ArticleFolderContent content,
                                                  EarlierFiles earlier) {
  auto replacement = FolderReplacement::begin(folder, earlier);
  if (!replacement.ok()) return std::move(replacement).take_error();
  const std::filesystem::path& staging = replacement->staging();
  ExtractedArticle& article = content.article;

  const ImageUrlMap local =
      localize_images(client, article.image_urls, staging / std::string(kImagesFolder));
  const std::string markdown = rewrite_image_links(std::move(article.markdown), local);

  bool preview_stored = false;
  if (article.og.image_url) {
    preview_stored =
        download_preview(client, *article.og.image_url, staging / std::string(kPreviewFile)).ok();
    if (preview_stored && content.preview_in_meta) article.og.preview_path = kPreviewFile;
  }

  const std::string text =
      compose_article(content.frontmatter, time_of_writing(), preview_stored, markdown);
  if (auto written = write_staged_file(staging / std::string(kArticleFile), text); !written.ok())
    return std::move(written).take_error();
  if (auto written = write_staged_file(staging / std::string(kMetaFile), to_pretty(article.og));
      !written.ok())
    return std::move(written).take_error();
  if (auto committed = replacement->commit(); !committed.ok())
    return std::move(committed).take_error();

  WrittenArticleFolder result{folder, folder / std::string(kArticleFile), std::nullopt,
                              std::move(article.og)};
  if (std::filesystem::path preview = folder / std::string(kPreviewFile); is_plain_file(preview))
    result.preview_path = std::move(preview);
  return result;
}

}  // namespace doroze::feeds
