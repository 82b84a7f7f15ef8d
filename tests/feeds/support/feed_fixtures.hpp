#pragma once
// What subscription and refresh tests serve and watch: RSS feeds made of a few dated entries,
// article pages with an Open Graph image and a body image, and a feed event sink that records
// every event as one line.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "feeds/events.hpp"
#include "feeds/support/fixture_server.hpp"

namespace doroze::testing {

struct TestEntry {
  std::string title;
  std::optional<std::string> link;  // absolute
  int day = 1;                      // of March 2024; 0 for no date
};

// An RSS 2.0 document of the entries, in the given order.
std::string rss_feed(std::string_view title, const std::vector<TestEntry>& entries,
                     std::string_view site_link = "https://news.example/");

// An article page whose Open Graph image is `og_image` and whose body shows `body_image`.
std::string article_page(std::string_view heading, std::string_view og_image,
                         std::string_view body_image);

// Serves an article page at "/a/<n>" for n in 1..count, with "/og/<n>.jpg" and "/img/<n>.jpg";
// the pages' links are "https://news.example/a/<n>".
void serve_articles(FixtureWeb& web, int count);

// The requests whose path begins with `prefix`.
std::size_t requests_under(const FixtureWeb& web, std::string_view prefix);

// Records each event as "new_entries feed|title|count", "error feed|text",
// "progress feed|title|current/total".
class RecordedFeedEvents {
 public:
  std::vector<std::string> lines() const;
  void clear();
  std::unique_ptr<FeedEventSink> sink();

 private:
  struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

}  // namespace doroze::testing
