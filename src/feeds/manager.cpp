/*
 * Builds the shared feed state by moving each part into place, with the store loaded beforehand.
 */
#include "feeds/manager.hpp"

namespace doroze {

FeedManager::FeedManager(std::filesystem::path dir, std::unique_ptr<const HttpClient> client,
                         std::unique_ptr<FeedEventSink> events, FeedStore store)
    : dir_(std::move(dir)),
      client_(std::move(client)),
      events_(std::move(events)),
      store_(std::move(store)) {}

std::shared_ptr<FeedManager> feed_manager_new(std::filesystem::path dir,
                                              std::unique_ptr<const HttpClient> client,
                                              std::unique_ptr<FeedEventSink> events) {
  // Must come before the next statement, which moves dir away: a moved-from path can no longer be
  // relied on to name the folder.
  FeedStore store = load_feed_store(dir);
  return std::make_shared<FeedManager>(std::move(dir), std::move(client), std::move(events),
                                       std::move(store));
}

}  // namespace doroze
