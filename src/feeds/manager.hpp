#pragma once
// The one feed state of the process: the feeds folder, the HTTP client every request of the
// feed code goes through, the event sink, and the store behind a fair reader-writer lock.
// Reading commands hold the read lock, every change the write lock until the store's files are
// written. No network request and no writing of an article folder happens under the lock, and
// nobody waits for an operation that takes the lock while holding a guard of it. Everything but
// the store is fixed at construction.

#include <filesystem>
#include <memory>

#include "feeds/events.hpp"
#include "feeds/fetch/http_client.hpp"
#include "feeds/store/feed_store.hpp"
#include "support/shared_guarded.hpp"

namespace doroze {

class FeedManager {
 public:
  FeedManager(std::filesystem::path dir, std::unique_ptr<const HttpClient> client,
              std::unique_ptr<FeedEventSink> events, FeedStore store);
  FeedManager(const FeedManager&) = delete;
  FeedManager& operator=(const FeedManager&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  const HttpClient& client() const { return *client_; }
  FeedEventSink& events() const { return *events_; }
  SharedGuarded<FeedStore>& store() { return store_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<const HttpClient> client_;
  std::unique_ptr<FeedEventSink> events_;
  SharedGuarded<FeedStore> store_;
};

// Loads the store of `dir` (creating the folder) and keeps the client and sink as handed in.
std::shared_ptr<FeedManager> feed_manager_new(std::filesystem::path dir,
                                              std::unique_ptr<const HttpClient> client,
                                              std::unique_ptr<FeedEventSink> events);

}  // namespace doroze
