#include "feeds/articles/entry_record.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "feeds/limits/reading_limits.hpp"
#include "feeds/store/store_files.hpp"
#include "support/files.hpp"
#include "support/json_text.hpp"

namespace doroze::feeds {
namespace {

// A record is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kMostRecordBytes = 256 * 1024;

// What the names left for later may take of it, as written: with the feed's id (at most
// kMaxLinkBytes, six times that escaped) and a fetch error of a description's length, the
// record stays well below kMostRecordBytes.
constexpr std::size_t kMostNamedBytes = 64 * 1024;
// An element of a list in the record's layout: its indentation, comma and line break.
constexpr std::size_t kListElementBytes = 8;

}  // namespace

void fit_entry_record(EntryRecord& record, std::vector<std::string> left, std::size_t most) {
  cap_text(record.fetch_error, kMaxDescriptionBytes);
  std::vector<std::string> named;
  std::size_t bytes = 0;
  for (std::string& address : left) {
    if (named.size() == most) break;
    const std::size_t size = json_string_size(address) + kListElementBytes;
    if (bytes + size > kMostNamedBytes) continue;
    bytes += size;
    named.push_back(std::move(address));
  }
  if (named.empty()) {
    record.pictures_left.reset();
  } else {
    record.pictures_left = std::move(named);
  }
}

bool wants_retry(const EntryRecord& record) {
  const bool cut = record.fetch_error || (record.pictures_left && !record.pictures_left->empty());
  return cut && record.retries.value_or(0) < kMostRetries;
}

std::optional<EntryRecord> read_entry_record_at(int folder_fd) {
  const std::optional<std::string> text =
      read_small_text_at(folder_fd, kEntryRecordFile, kMostRecordBytes);
  if (!text) return {};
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
