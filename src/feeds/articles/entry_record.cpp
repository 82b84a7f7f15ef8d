#include "feeds/articles/entry_record.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "feeds/store/store_files.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace {

// A record is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kMostRecordBytes = 256 * 1024;

}  // namespace

std::optional<EntryRecord> read_entry_record_at(int folder_fd) {
  UniqueFd file(::openat(folder_fd, std::string(kEntryRecordFile).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (static_cast<std::size_t>(st.st_size) > kMostRecordBytes) return {};
  auto text = read_up_to(file.get(), static_cast<std::size_t>(st.st_size));
  if (!text || !is_valid_utf8(*text)) return {};
  auto parsed = read_store_object<EntryRecord>(*text);
  if (!parsed) return {};
  return std::move(*parsed);
}

std::optional<EntryRecord> read_entry_record(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return {};
  return read_entry_record_at(dir.get());
}

std::uint32_t count_unfetched(const FeedStore& store, std::string_view feed_id) {
  UniqueFd parent = open_feeds_subfolder(store.dir, feed_id);
  if (parent.get() < 0) return 0;
  std::uint32_t count = 0;
  for (const std::string& name : list_entry_dirs(store, feed_id)) {
    UniqueFd dir(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) continue;
    if (auto record = read_entry_record_at(dir.get()); record && record->fetch_error) ++count;
  }
  return count;
}

}  // namespace doroze::feeds
