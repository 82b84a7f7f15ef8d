#include "metadata/store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "support/files.hpp"
#include "support/folders.hpp"
#include "support/time_text.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

std::optional<DorozeMetaStore::Records> read_records(const fs::path& file) {
  auto text = read_regular_file(file);
  if (!text) return std::nullopt;
  auto records = read_json_text<DorozeMetaStore::Records>(*text);
  if (!records) return std::nullopt;
  return std::move(*records);
}

}  // namespace

fs::path metadata_file_path() { return data_dir() / "metadata.json"; }

DorozeMetaStore load_metadata_store(const fs::path& file) {
  auto records = read_records(file);
  if (records) return DorozeMetaStore(file, std::move(*records), false);
  std::error_code ec;
  const bool present = fs::exists(fs::symlink_status(file, ec));
  return DorozeMetaStore(file, {}, present);
}

DorozeMetaStore load_metadata_store() { return load_metadata_store(metadata_file_path()); }

std::string serialize_metadata(const DorozeMetaStore::Records& records) {
  // A record takes about 160 bytes of the file.
  return to_pretty(records, records.size() * 160);
}

namespace {

Result<void> create_metadata_dir(const fs::path& file) {
  if (!file.has_parent_path()) return {};
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail(fmt::format("Failed to create metadata dir: {}", os_error(ec.value())));
  return {};
}

}  // namespace

Result<void> save_metadata_store(DorozeMetaStore& store) {
  const fs::path& file = store.file();
  if (auto created = create_metadata_dir(file); !created) return created;
  std::string text;
  try {
    text = serialize_metadata(store.records());
  } catch (const std::exception& e) {
    return fail(fmt::format("Failed to serialize metadata: {}", e.what()));
  }
  if (store.keep_aside_before_save()) {
    keep_invalid_aside(file);
    store.kept_aside();
  }
  if (auto written = atomic_replace(file, text); !written) {
    return fail(fmt::format("Failed to write metadata: {}", written.error()));
  }
  return {};
}

DorozeMeta get_meta(const DorozeMetaStore& store, std::string_view path) {
  const auto it = store.records().find(path);
  return it == store.records().end() ? DorozeMeta{} : it->second;
}

namespace {

// Applies `change` to the record of `path` (made when missing) in the file's current content,
// under the file's lock, so that what another process recorded since this one read the file is
// kept; then saves. When the save fails the store is left as it was.
template <class Change>
Result<void> change_and_save(DorozeMetaStore& store, const std::string& path, Change change) {
  if (auto created = create_metadata_dir(store.file()); !created) return created;
  auto lock = lock_beside(store.file());
  if (!lock) return fail(fmt::format("Failed to lock metadata: {}", lock.error()));
  // The file as it is now; a file that is missing or does not load leaves the memory's records
  // (an unreadable one is kept aside by the save).
  DorozeMetaStore::Records before = std::move(store.records());
  if (auto current = read_records(store.file())) {
    store.records() = std::move(*current);
    store.keep_aside_before_save(false);
  } else {
    store.records() = before;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(store.file(), ec))) store.keep_aside_before_save(true);
  }
  change(store.records()[path]);
  auto saved = save_metadata_store(store);
  if (!saved) store.records() = std::move(before);
  return saved;
}

}  // namespace

Result<void> record_open(DorozeMetaStore& store, const std::string& path) {
  const std::string now = utc_now_text();
  return change_and_save(store, path, [&](DorozeMeta& meta) {
    // Saturates rather than wrapping back to zero.
    if (meta.open_count < std::numeric_limits<std::uint32_t>::max()) ++meta.open_count;
    meta.last_opened = now;
  });
}

Result<bool> toggle_pinned(DorozeMetaStore& store, const std::string& path) {
  bool pinned = false;
  auto saved = change_and_save(store, path, [&](DorozeMeta& meta) {
    meta.pinned = !meta.pinned;
    pinned = meta.pinned;
  });
  if (!saved) return std::move(saved).take_error();
  return pinned;
}

std::vector<std::pair<std::string, DorozeMeta>> recent_records(const DorozeMetaStore& store,
                                                               std::uint32_t limit) {
  std::vector<const DorozeMetaStore::Records::value_type*> opened;
  for (const auto& entry : store.records()) {
    if (entry.second.last_opened) opened.push_back(&entry);
  }
  std::stable_sort(opened.begin(), opened.end(), [](const auto* a, const auto* b) {
    return *a->second.last_opened > *b->second.last_opened;
  });
  if (opened.size() > limit) opened.resize(limit);
  std::vector<std::pair<std::string, DorozeMeta>> out;
  out.reserve(opened.size());
  for (const auto* entry : opened) out.emplace_back(entry->first, entry->second);
  return out;
}

}  // namespace doroze
