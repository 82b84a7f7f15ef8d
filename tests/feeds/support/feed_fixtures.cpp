/*
 * Builds the markup that feed tests serve, publishes numbered articles on a FixtureWeb, and turns
 * feed events into text lines that a test can compare. Titles and addresses go into the markup as
 * they are, so a caller passes text that already fits XML or HTML. A recorder and the sinks it
 * hands out share one log behind one mutex, so events may arrive on another thread while a test
 * reads them.
 */
#include "feeds/support/feed_fixtures.hpp"

#include <fmt/format.h>

#include <functional>

#include "feeds/support/pictures.hpp"

namespace doroze::testing {

std::string rss_feed(std::string_view title, const std::vector<TestEntry>& entries,
                     std::string_view site_link) {
  std::string xml = fmt::format(R"(<?xml version="1.0"?><rss version="2.0"><channel>)"
                                R"(<title>{}</title><link>{}</link>)",
                                title, site_link);
  for (const TestEntry& entry : entries) {
    xml += fmt::format("<item><title>{}</title>", entry.title);
    if (entry.link) xml += fmt::format("<link>{}</link>", *entry.link);
    // Day 5 gives "05 Mar 2024 10:00:00 GMT"; day 0 leaves the element out, which makes an undated
    // entry. Entries of the same day carry the same time.
    if (entry.day > 0) {
      xml += fmt::format("<pubDate>{:02} Mar 2024 10:00:00 GMT</pubDate>", entry.day);
    }
    xml += "</item>";
  }
  return xml + "</channel></rss>";
}

std::string article_page(std::string_view heading, std::string_view og_image,
                         std::string_view body_image) {
  return fmt::format(
      R"(<html><head><title>{0}</title>)"
      R"(<meta property="og:description" content="About {0}">)"
      R"(<meta property="og:image" content="{1}"></head>)"
      R"(<body><article><h1>{0}</h1><p>A paragraph long enough to be the article, with )"
      R"(several words in it, so that the extractor keeps it as the readable part.</p>)"
      R"(<p>Another paragraph of the same article, also with enough words to count.</p>)"
      R"(<img src="{2}"></article></body></html>)",
      heading, og_image, body_image);
}

void serve_articles(FixtureWeb& web, int count) {
  // Both pictures are encoded once and reused, so "/img/1.jpg" and "/img/2.jpg" differ in address
  // but not in bytes.
  const std::string og = make_picture(300, 200, 3, ".jpg");
  const std::string image = make_picture(1000, 500, 3, ".jpg");
  for (int n = 1; n <= count; ++n) {
    web.serve(
        fmt::format("/a/{}", n), "text/html",
        article_page(fmt::format("Article {}", n), fmt::format("https://news.example/og/{}.jpg", n),
                     fmt::format("https://news.example/img/{}.jpg", n)));
    web.serve(fmt::format("/og/{}.jpg", n), "image/jpeg", og);
    web.serve(fmt::format("/img/{}.jpg", n), "image/jpeg", image);
  }
}

// A plain prefix test on decoded paths: "/a/1" also counts "/a/10". Repeated requests for one path
// count each time.
std::size_t requests_under(const FixtureWeb& web, std::string_view prefix) {
  std::size_t count = 0;
  for (const std::string& path : web.paths()) {
    if (path.starts_with(prefix)) ++count;
  }
  return count;
}

namespace {

// Formats each event outside the log's lock and hands over the finished line; where the line goes
// is up to the callback.
class RecordingSink final : public FeedEventSink {
 public:
  explicit RecordingSink(std::function<void(std::string)> add) : add_(std::move(add)) {}
  void new_entries(std::string_view feed_id, std::string_view feed_title,
                   std::uint32_t count) override {
    add_(fmt::format("new_entries {}|{}|{}", feed_id, feed_title, count));
  }
  void error(std::string_view feed_id, std::string_view error) override {
    add_(fmt::format("error {}|{}", feed_id, error));
  }
  void subscribe_progress(std::string_view feed_id, std::string_view feed_title,
                          std::uint32_t current, std::uint32_t total) override {
    add_(fmt::format("progress {}|{}|{}/{}", feed_id, feed_title, current, total));
  }

 private:
  std::function<void(std::string)> add_;
};

}  // namespace

std::vector<std::string> RecordedFeedEvents::lines() const {
  std::lock_guard lock(log_->mutex);
  return log_->lines;
}

void RecordedFeedEvents::clear() {
  std::lock_guard lock(log_->mutex);
  log_->lines.clear();
}

std::unique_ptr<FeedEventSink> RecordedFeedEvents::sink() {
  // The lambda holds its own reference to the log, not to the recorder, so a sink may outlive the
  // RecordedFeedEvents that made it.
  auto log = log_;
  return std::make_unique<RecordingSink>([log](std::string line) {
    std::lock_guard lock(log->mutex);
    log->lines.push_back(std::move(line));
  });
}

}  // namespace doroze::testing
