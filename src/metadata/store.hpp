#pragma once
// The reading record of every document the user opened or pinned, kept in memory and written
// back whole to metadata.json after each change.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/codec.hpp"
#include "support/result.hpp"

namespace doroze {

struct DorozeMeta {
  std::optional<std::string> last_opened;  // RFC 3339, UTC
  std::uint32_t open_count = 0;
  std::vector<std::string> tags;  // kept as read; nothing changes them
  bool pinned = false;

  bool operator==(const DorozeMeta&) const = default;
};

// In metadata.json: all four keys written; `last_opened` and `pinned` may be missing.
constexpr auto describe(Of<DorozeMeta>) {
  using M = DorozeMeta;
  return record<M>("DorozeMeta", "metadata", "", field("last_opened", &M::last_opened),
                   field("open_count", &M::open_count), field("tags", &M::tags),
                   field("pinned", &M::pinned).may_be_absent());
}

class DorozeMetaStore {
 public:
  using Records = std::map<std::string, DorozeMeta, std::less<>>;

  DorozeMetaStore() = default;
  DorozeMetaStore(std::filesystem::path file, Records records, bool keep_aside_before_save)
      : file_(std::move(file)),
        records_(std::move(records)),
        keep_aside_before_save_(keep_aside_before_save) {}

  const std::filesystem::path& file() const { return file_; }
  // Keyed by the path text exactly as the page sent it.
  Records& records() { return records_; }
  const Records& records() const { return records_; }

  // True while a file that failed to load still sits where the next save will write.
  bool keep_aside_before_save() const { return keep_aside_before_save_; }
  void keep_aside_before_save(bool keep) { keep_aside_before_save_ = keep; }
  void kept_aside() { keep_aside_before_save_ = false; }

 private:
  std::filesystem::path file_;
  Records records_;
  bool keep_aside_before_save_ = false;
};

// metadata.json in the per-user data folder.
std::filesystem::path metadata_file_path();

// Reads the store from `file`; any failure gives an empty store, silently. Writes nothing.
DorozeMetaStore load_metadata_store(const std::filesystem::path& file);
DorozeMetaStore load_metadata_store();

// The whole store as the file holds it: pretty-printed, every record with all four keys.
std::string serialize_metadata(const DorozeMetaStore::Records& records);

// Writes the whole store to its file (atomically). An unreadable file found at load is kept
// aside first.
Result<void> save_metadata_store(DorozeMetaStore& store);

// A copy of the path's record, or a new empty record; the store is not changed.
DorozeMeta get_meta(const DorozeMetaStore& store, std::string_view path);

// One more opening of `path`, now, then a save. The change is made to the file's current content
// under an exclusive lock on "metadata.json.lock" (other processes may change the file too), and
// the store takes that content. When the save fails the store is left as it was and the save's
// error is answered.
Result<void> record_open(DorozeMetaStore& store, const std::string& path);

// Flips the pin of `path`, then saves; answers the new state. A failed save undoes the flip.
Result<bool> toggle_pinned(DorozeMetaStore& store, const std::string& path);

// Records with a last opening, newest first (ties keep the store's order), at most `limit`.
std::vector<std::pair<std::string, DorozeMeta>> recent_records(const DorozeMetaStore& store,
                                                               std::uint32_t limit);

}  // namespace doroze
