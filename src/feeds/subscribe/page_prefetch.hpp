#pragma once
// The pages of a run of entries fetched one after another on a thread of their own, a few
// ahead of the entries being stored, so that extracting and writing one article overlaps the
// download of the next. There is never more than one page request on its way at a time, and
// at most `ahead` fetched pages wait in memory. Before each request the prefetch asks whether
// the pages are still wanted (the feed still subscribed), so nothing is fetched for a feed that
// went; destroying the prefetch lets the request on its way finish and asks for no further
// page.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "feeds/extract/article.hpp"
#include "feeds/fetch/http_client.hpp"

namespace doroze::feeds {

class PagePrefetch {
 public:
  struct Page {
    std::string url;
    std::string known_title;  // the title of a link card (fetch_article)
  };

  // Begins fetching `pages` in their order through `client` (a copy, sharing its caches and
  // its operation) while `wanted` answers true; `wanted` is called on the prefetch's thread.
  PagePrefetch(const HttpClient& client, std::vector<Page> pages, std::function<bool()> wanted,
               std::size_t ahead = 4);
  ~PagePrefetch();
  PagePrefetch(const PagePrefetch&) = delete;
  PagePrefetch& operator=(const PagePrefetch&) = delete;

  // The next page's answer, in the order given, waiting for it when it is still on its way;
  // none once the prefetch was stopped, found the pages no longer wanted, or every page was
  // taken.
  std::optional<Result<FetchedArticle>> next();

 private:
  // Asks for no further page and waits for the request on its way.
  void stop();
  void run(const std::stop_token& stop);

  HttpClient client_;
  std::vector<Page> pages_;
  std::function<bool()> wanted_;
  std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Result<FetchedArticle>> ready_;
  std::size_t fetched_ = 0;  // pages answered so far, taken or waiting
  std::size_t taken_ = 0;
  bool stopped_ = false;
  bool finished_ = false;  // no further page comes
  std::jthread thread_;    // last: it starts once the rest is made and stops before it goes
};

}  // namespace doroze::feeds
