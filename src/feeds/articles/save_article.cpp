#include "feeds/articles/save_article.hpp"

#include <fmt/format.h>

#include <utility>

#include "feeds/articles/article_folder.hpp"
#include "feeds/store/ids.hpp"
#include "support/folder_replace.hpp"
#include "support/slug.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace fs = std::filesystem;

namespace {

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

// The row of a folder just written; the caller fills in what it knows of the article.
EntryInfo written_row(std::string id, std::string feed_id, const WrittenArticleFolder& written) {
  EntryInfo row;
  row.id = std::move(id);
  row.feed_id = std::move(feed_id);
  row.article_path = path_text(written.article_path);
  if (written.preview_path) row.preview_path = path_text(*written.preview_path);
  row.og_description = written.og.description;
  return row;
}

std::string subscription_title(FeedManager& manager, std::string_view feed_id) {
  auto store = manager.store().read();
  for (const FeedSubscription& feed : store->config.feeds) {
    if (feed.id == feed_id) return feed.title;
  }
  return {};
}

}  // namespace

Result<EntryInfo> save_feed_entry(FeedManager& manager, std::string_view feed_id,
                                  const FeedEntry& entry, std::string_view link) {
  if (auto valid = check_feed_id(feed_id); !valid) return std::move(valid).take_error();
  const std::string stem = entry_stem(entry.title, entry.date);
  // The stem is made of the date's first bytes and a slug; a date that is no date could still
  // give a name that is no plain folder.
  if (!is_plain_folder_name(stem) || is_staging_name(stem)) {
    return fail(fmt::format("Invalid entry folder name '{}'", stem));
  }

  auto article = fetch_and_extract(manager.client(), link);
  if (!article) return std::move(article).take_error();

  ArticleFolderContent content{
      FeedEntryFrontmatter{entry.title, entry.author, entry.date, std::string(link),
                           subscription_title(manager, feed_id)},
      std::move(*article), /*preview_in_meta=*/true};
  const fs::path folder = manager.dir() / std::string(feed_id) / stem;
  auto written =
      write_article_folder(manager.client(), folder, std::move(content), EarlierFiles::Kept);
  if (!written) return std::move(written).take_error();

  const std::string id = fmt::format("{}/{}", feed_id, stem);
  EntryInfo row = written_row(id, std::string(feed_id), *written);
  row.title = entry.title;
  row.author = entry.author;
  row.date = entry.date;
  row.source_url = std::string(link);
  return row;
}

}  // namespace doroze::feeds
