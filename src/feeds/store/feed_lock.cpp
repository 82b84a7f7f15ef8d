/*
 * Derives one lock path from each feed id, so that locking and unlinking meet on the same file,
 * and reads feeds.json afresh from disk, without the store's memory, to tell whether an id is
 * still listed.
 */
#include "feeds/store/feed_lock.hpp"

#include <string>
#include <system_error>

#include "feeds/store/feed_store.hpp"
#include "support/files.hpp"

namespace doroze {

namespace {

std::filesystem::path lock_path(const std::filesystem::path& dir, std::string_view feed_id) {
  return dir / (".feed-" + std::string(feed_id) + ".lock");
}

}  // namespace

Result<ExclusiveFileLock> lock_feed(const std::filesystem::path& dir, std::string_view feed_id) {
  return ExclusiveFileLock::acquire(lock_path(dir, feed_id));
}

void unlink_feed_lock(const std::filesystem::path& dir, std::string_view feed_id) {
  std::error_code ignored;
  std::filesystem::remove(lock_path(dir, feed_id), ignored);
}

bool subscribed_on_disk(const std::filesystem::path& dir, std::string_view feed_id) {
  const std::filesystem::path path = dir / kFeedsFile;
  std::error_code ec;
  // The path itself is examined, so a symbolic link without a target counts as present and goes on
  // to the read.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return false;
  auto text = read_regular_file(path);
  if (!text) return true;
  auto config = parse_feeds_config(*text);
  if (!config) return true;
  for (const FeedSubscription& feed : config->feeds) {
    if (feed.id == feed_id) return true;
  }
  return false;
}

}  // namespace doroze
