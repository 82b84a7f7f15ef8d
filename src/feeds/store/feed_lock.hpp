#pragma once
// One feed's lock between processes and threads: `flock` on ".feed-<id>.lock" in the feeds
// folder. An unsubscription holds it while it removes the feed, and every write of one of the
// feed's articles by a subscription or a refresh holds it while it checks that the feed is still
// subscribed and puts the article in place, so no article is written into a feed that is gone,
// whichever process removed it. It is taken before the store's own lock, never while the
// manager's lock is awaited, and held only around file work.

#include <filesystem>
#include <string_view>

#include "support/file_lock.hpp"
#include "support/result.hpp"

namespace doroze {

// Waits for the feed's lock (the id must be a checked feed id).
Result<ExclusiveFileLock> lock_feed(const std::filesystem::path& dir, std::string_view feed_id);

// Removes the feed's lock file (by the holder of the lock, when the feed is gone).
void unlink_feed_lock(const std::filesystem::path& dir, std::string_view feed_id);

// Whether feeds.json in `dir`, as it is on disk now, lists a subscription with the id. A file
// that is present but cannot be read counts as listing it (nothing is taken away on a guess);
// no file lists nothing.
bool subscribed_on_disk(const std::filesystem::path& dir, std::string_view feed_id);

}  // namespace doroze
