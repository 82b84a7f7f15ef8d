#pragma once
// Writes one stored article's folder: article.md (frontmatter and Markdown), meta.json (the
// page's Open Graph data), preview.jpg (from the Open Graph image, when it can be had) and the
// article's images with their manifest.json, the Markdown pointing at the local copies.
//
// The folder is the caller's: it has checked the ids the folder is named from and opened the
// feed's or site's folder (walked from the feeds folder without following a link). The folder
// is replaced whole (support/folder_replace.hpp): the new content is built beside it and
// swapped in, so a failed write (the disk full, the process killed) leaves the old folder as it
// was. Everything inside is written relative to the open staging folder, and every name written
// is our own (the image names are made of letters, digits, "_" and "-"), so nothing from the
// page reaches a path and no planted link is followed.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "feeds/articles/entry_record.hpp"
#include "feeds/articles/frontmatter.hpp"
#include "feeds/extract/article.hpp"
#include "feeds/fetch/http_client.hpp"
#include "feeds/images/localize.hpp"
#include "support/folder_replace.hpp"
#include "support/result.hpp"

namespace doroze::feeds {

inline constexpr std::string_view kArticleFile = "article.md";
inline constexpr std::string_view kMetaFile = "meta.json";
inline constexpr std::string_view kPreviewFile = "preview.jpg";

struct ArticleFolderContent {
  Frontmatter frontmatter;
  ExtractedArticle article;
  // Feed entries note a stored preview in meta.json ("preview.jpg"); saved and reloaded pages
  // keep the Open Graph data as extracted.
  bool preview_in_meta = false;
  // A feed entry's entry.json (its id, why its page could not be had; the pictures left for a
  // later refresh are filled in by the write); none for pages.
  std::optional<EntryRecord> entry_record = std::nullopt;
  // What becomes of the pictures and the preview an earlier write stored (localize.hpp): a save
  // fetches them again, a retry of what was left keeps them as they are.
  EarlierPictures earlier = EarlierPictures::FetchedAgain;
  // Whether the preview is fetched when none is kept: a retry fetches it only when it was left
  // for later.
  bool fetch_preview = true;
};

// What a retry of a stored article's pictures starts from: the frontmatter block of its
// article.md as written, its Markdown, and the Open Graph data of its meta.json. None when the
// folder (open at `folder_fd`) holds no article.md of ours that reads.
struct StoredArticleText {
  StoredFrontmatter frontmatter;
  std::string markdown;
  OgMetadata og;
};
std::optional<StoredArticleText> read_stored_article(int folder_fd);

// Runs the swap that puts a written folder in place, inside whatever the caller must hold or
// check around it (a feed's lock); its error, or the swap's, is the write's.
using CommitGuard = std::function<Result<void>(const std::function<Result<void>()>& commit)>;

// What a save keeps of the folder it replaces: a save keeps the files it does not write again
// (an earlier preview, images, manifest), a reload starts from an empty folder.
using EarlierFiles = FolderReplacement::OldContent;

struct WrittenArticleFolder {
  std::filesystem::path folder;
  std::filesystem::path article_path;                 // folder / article.md
  std::optional<std::filesystem::path> preview_path;  // folder / preview.jpg, when it is there
  OgMetadata og;                                      // as meta.json holds it
};

// Where an article folder goes: the entry `name` of the open folder `parent_fd`, which is the
// folder `shown` names (the rows answer paths below it).
struct ArticlePlace {
  int parent_fd = -1;
  std::string name;
  std::filesystem::path shown;  // the article folder's path
};

// Fetches the preview and the images (one after another, while `deadline` has not passed),
// then writes the files and swaps the folder in. The error is the file system's own text (or
// the JSON writer's); images and a preview that cannot be had are no error (an image keeps its
// remote address, the preview line is left out), unless an earlier write stored them: a stored
// picture is shown from its file. The images folder holds only the pictures the article shows,
// each named by its manifest.
Result<WrittenArticleFolder> write_article_folder(const HttpClient& client,
                                                  const ArticlePlace& place,
                                                  ArticleFolderContent content,
                                                  EarlierFiles earlier,
                                                  std::chrono::steady_clock::time_point deadline,
                                                  const CommitGuard& guard = {});

}  // namespace doroze::feeds
