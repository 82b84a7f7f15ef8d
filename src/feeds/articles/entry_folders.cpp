#include "feeds/articles/entry_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "feeds/articles/article_folder.hpp"
#include "feeds/articles/frontmatter.hpp"
#include "feeds/url/url.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

// The frontmatter comes first, so its source line is almost always in the first bytes; only a
// file whose head names none (an enormous title before it) is read whole.
constexpr std::size_t kHeadBytes = 64 * 1024;

StoredSource read_source_at(int folder_fd) {
  UniqueFd file(::openat(folder_fd, std::string(kArticleFile).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  StoredSource stored{true, std::nullopt};
  const auto size = static_cast<std::size_t>(st.st_size);
  auto head = read_up_to(file.get(), std::min(size, kHeadBytes));
  if (!head) return stored;
  stored.source = article_source(*head);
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

ArticleFolders::ArticleFolders(Sources sources) : sources_(std::move(sources)) {
  for (const auto& [name, source] : sources_) {
    if (source) by_source_.try_emplace(source_key(*source), name);
  }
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
    if (stored.has_article) sources.emplace(std::move(folder), std::move(stored.source));
  }
  return ArticleFolders(std::move(sources));
}

std::optional<std::string> ArticleFolders::folder_of(std::string_view source) const {
  const auto it = by_source_.find(source_key(source));
  if (it == by_source_.end()) return std::nullopt;
  return it->second;
}

bool ArticleFolders::taken(std::string_view name) const { return sources_.contains(name); }

std::string ArticleFolders::claim(std::string_view base, std::string_view source) {
  std::string key = source_key(source);
  if (const auto it = by_source_.find(key); it != by_source_.end()) return it->second;
  std::string name(base);
  for (unsigned n = 2; taken(name); ++n) name = std::string(base) + "-" + std::to_string(n);
  sources_.emplace(name, std::string(source));
  by_source_.emplace(std::move(key), name);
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

}  // namespace doroze::feeds
