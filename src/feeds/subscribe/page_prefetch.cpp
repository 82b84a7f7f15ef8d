/*
 * Downloads pages in order on a producer thread into a bounded queue that next() empties. One
 * mutex guards the queue, the counters and both flags, and is not held during a download. One
 * condition variable wakes both sides.
 */
#include "feeds/subscribe/page_prefetch.hpp"

#include <utility>

namespace doroze::feeds {

// An `ahead` of 0 becomes 1, because run() waits for fetched_ - taken_ < ahead_, which 0 could
// never meet.
PagePrefetch::PagePrefetch(const HttpClient& client, std::vector<Page> pages,
                           std::function<bool()> wanted, std::size_t ahead)
    : client_(client),
      pages_(std::move(pages)),
      wanted_(std::move(wanted)),
      ahead_(ahead == 0 ? 1 : ahead),
      thread_([this](const std::stop_token& stop) { run(stop); }) {}

PagePrefetch::~PagePrefetch() { stop(); }

void PagePrefetch::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    ready_.clear();
  }
  thread_.request_stop();
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::optional<Result<FetchedArticle>> PagePrefetch::next() {
  std::unique_lock lock(mutex_);
  if (stopped_ || taken_ == pages_.size()) return std::nullopt;
  changed_.wait(lock, [&] { return stopped_ || finished_ || !ready_.empty(); });
  // Pages still waiting are handed out after run() has finished; only an empty queue ends the
  // sequence.
  if (stopped_ || ready_.empty()) return std::nullopt;
  Result<FetchedArticle> page = std::move(ready_.front());
  ready_.pop_front();
  ++taken_;
  lock.unlock();
  changed_.notify_all();
  return page;
}

void PagePrefetch::run(const std::stop_token& stop) {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    {
      std::unique_lock lock(mutex_);
      // With ahead_ 4, six fetched and two taken pause the thread until next() takes a third.
      if (!changed_.wait(lock, stop, [&] { return fetched_ - taken_ < ahead_; })) return;
    }
    if (!wanted_()) break;
    auto page = fetch_article(client_, pages_[i].url, pages_[i].known_title);
    {
      const std::lock_guard lock(mutex_);
      if (stopped_) return;
      ready_.push_back(std::move(page));
      ++fetched_;
    }
    changed_.notify_all();
  }
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

}  // namespace doroze::feeds
