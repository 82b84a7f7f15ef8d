/*
 * Maps stored articles to folder names, so that storing one again finds its folder and a new one
 * gets an unused name. ArticleFolders::read turns the files of each folder into a StoredArticle,
 * and the constructor indexes that table by source, by entry id, and by source for folders without
 * an id. Claims change the table and the indexes in memory only, so names stay distinct only among
 * claims made on the same object. stored_source and holds_entry look at a single folder on disk
 * instead.
 */
#include "feeds/articles/entry_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "feeds/articles/article_folder.hpp"
#include "feeds/articles/entry_record.hpp"
#include "feeds/articles/frontmatter.hpp"
#include "feeds/url/url.hpp"
#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/slug.hpp"

namespace doroze::feeds {
namespace {

// The frontmatter comes first, so its source line is almost always in the first bytes; only a
// file whose head names none (an enormous title before it) is read whole.
constexpr std::size_t kHeadBytes = 64 * 1024;

StoredSource read_source_at(int folder_fd) {
  // O_NONBLOCK keeps the open from hanging when the name is a FIFO with no writer; the fstat below
  // then turns away anything but a regular file.
  UniqueFd file(::openat(folder_fd, std::string(kArticleFile).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  StoredSource stored;
  stored.has_article = true;
  if (std::optional<EntryRecord> record = read_entry_record_at(folder_fd)) {
    stored.entry_id = std::move(record->id);
    stored.page_fetched = !record->fetch_error.has_value();
    stored.retry_wanted = wants_retry(*record);
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  auto head = read_up_to(file.get(), std::min(size, kHeadBytes));
  // A failed read still reports the article with its id, so the folder's name stays taken and no
  // other article is given it.
  if (!head) return stored;
  stored.source = article_source(*head);
  // The second read goes on where the first stopped: a file of 100000 bytes gives 65536, then
  // 34464, and the joined text is searched.
  if (!stored.source && size > head->size()) {
    if (auto rest = read_up_to(file.get(), size - head->size())) {
      *head += *rest;
      stored.source = article_source(*head);
    }
  }
  return stored;
}

}  // namespace

std::string source_key(std::string_view source) {
  auto parsed = Url::parse(source);
  return parsed ? parsed->href() : std::string(source);
}

bool folder_named_by_stem(std::string_view folder, std::string_view stem) {
  if (!folder.starts_with(stem)) return false;
  std::string_view rest = folder.substr(stem.size());
  if (rest.empty()) return true;
  // For the stem "note", "note-2" leaves "-2" and matches, while "note-" is too short and "note-b"
  // fails on its letter.
  if (rest.size() < 2 || rest[0] != '-') return false;
  for (const char c : rest.substr(1)) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

ArticleFolders::ArticleFolders(Sources sources) : sources_(std::move(sources)) {
  for (const auto& [name, article] : sources_) index(name, article);
}

// The first folder indexed under a key keeps it. The constructor walks a sorted map, so of "note"
// and "note-2" with one source, by_source_ answers "note". An article with an id is found by its
// source too, but stays out of without_id_.
void ArticleFolders::index(const std::string& name, const StoredArticle& article) {
  if (article.entry_id) by_id_.try_emplace(*article.entry_id, name);
  if (!article.source) return;
  std::string key = source_key(*article.source);
  if (!article.entry_id) without_id_[key].insert(name);
  by_source_.try_emplace(std::move(key), name);
}

ArticleFolders ArticleFolders::read(const FeedStore& store, std::string_view name) {
  Sources sources;
  UniqueFd parent = open_feeds_subfolder(store.dir, name);
  if (parent.get() < 0) return ArticleFolders();
  for (std::string& folder : list_entry_dirs(store, name)) {
    UniqueFd dir(
        ::openat(parent.get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) continue;
    StoredSource stored = read_source_at(dir.get());
    if (!stored.has_article) continue;
    sources.emplace(std::move(folder),
                    StoredArticle(std::move(stored.source), std::move(stored.entry_id),
                                  stored.page_fetched, stored.retry_wanted));
  }
  return ArticleFolders(std::move(sources));
}

std::optional<std::string> ArticleFolders::folder_of(std::string_view source) const {
  const auto it = by_source_.find(source_key(source));
  if (it == by_source_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> ArticleFolders::folder_of_id(std::string_view id) const {
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ArticleFolders::folders_without_id(std::string_view link) const {
  const auto it = without_id_.find(source_key(link));
  if (it == without_id_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::optional<std::string> ArticleFolders::folder_of_entry(const EntryIdentity& entry,
                                                           std::string_view stem) const {
  if (!entry.id) return folder_of(entry.link);
  if (auto folder = folder_of_id(*entry.id)) return folder;
  const std::vector<std::string> candidates = folders_without_id(entry.link);
  for (const std::string& folder : candidates) {
    if (folder_named_by_stem(folder, stem)) return folder;
  }
  // The candidates come from a sorted set, so without a stem match the lowest name is taken.
  if (!candidates.empty()) return candidates.front();
  return std::nullopt;
}

void ArticleFolders::adopt(const std::string& folder, const std::string& id) {
  by_id_.insert_or_assign(id, folder);
  // The folder's source is not passed in, so the name is erased under every key. A set left empty
  // makes folders_without_id answer an empty list.
  for (auto& [key, folders] : without_id_) folders.erase(folder);
}

bool ArticleFolders::complete(std::string_view folder) const {
  const auto it = sources_.find(folder);
  // A name not in the table counts as complete, and so does a newly claimed one, whose
  // retry_wanted is false.
  return it == sources_.end() || !it->second.retry_wanted;
}

bool ArticleFolders::page_fetched(std::string_view folder) const {
  const auto it = sources_.find(folder);
  return it == sources_.end() || it->second.page_fetched;
}

bool ArticleFolders::taken(std::string_view name) const { return sources_.contains(name); }

std::string ArticleFolders::free_name(std::string_view base) const {
  return first_free_name(base, [this](std::string_view name) { return taken(name); });
}

std::string ArticleFolders::claim(std::string_view base, std::string_view source) {
  if (auto folder = folder_of(source)) return *folder;
  std::string name = free_name(base);
  const StoredArticle article{std::string(source)};
  sources_.emplace(name, article);
  index(name, article);
  return name;
}

// Adopting at once keeps entries that share a link apart: when two new ids link to the page named
// by an old folder "note" without an id, the first takes "note" and the second, finding no
// candidate left, gets a free name.
std::string ArticleFolders::claim_entry(std::string_view base, const EntryIdentity& entry) {
  if (auto folder = folder_of_entry(entry, base)) {
    if (entry.id) adopt(*folder, *entry.id);
    return *folder;
  }
  std::string name = free_name(base);
  const StoredArticle article{entry.link, entry.id};
  sources_.emplace(name, article);
  index(name, article);
  return name;
}

std::vector<std::string> ArticleFolders::names() const {
  std::vector<std::string> names;
  names.reserve(sources_.size());
  for (const auto& [name, source] : sources_) names.push_back(name);
  return names;
}

StoredSource stored_source(const std::filesystem::path& feeds_dir, std::string_view folder) {
  UniqueFd dir = open_feeds_subfolder(feeds_dir, folder);
  if (dir.get() < 0) return {};
  return read_source_at(dir.get());
}

bool holds_entry(const StoredSource& there, const EntryIdentity& entry) {
  if (!there.has_article) return true;
  // An entry without an id does not match a folder that has one, even when their links agree.
  if (there.entry_id) return entry.id == there.entry_id;
  return there.source && source_key(*there.source) == source_key(entry.link);
}

}  // namespace doroze::feeds
