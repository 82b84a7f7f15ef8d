// How a stored feed entry fares, refresh after refresh, when its pictures or its page fail for a
// cause that may pass, against the feed tests' loopback web; and what rewriting a page's picture
// links costs when thousands of them are refused. One table per case:
// 1. flip: a page showing the pictures A and B; at the subscription A answers and B stalls, from
//    the first refresh on A stalls and B answers. Sound: A and B both shown from stored files.
// 2. moving addresses: a page whose three pictures take a new query (?v=N) at every fetch of the
//    page, all answering, beside a fourth that always stalls. Sound: the files of images/, the
//    manifest's members and the pictures the article shows are the same, and do not grow.
// 3. unreachable host: a picture at a host that no connection reaches, beside one that is
//    stored. Sound: a few attempts, then no request at all for the entry.
// 4. gone page: an entry whose page answers 404, stored from the feed's description. Sound: the
//    page requested at most 3 more times, then never.
// 5. long address: one picture at a 300,000-byte address of the unreachable host. Sound:
//    entry.json stays readable (read_entry_record refuses a file past 256 KiB).
// 6. rewrite_image_links on one saved page's Markdown of 8,000 / 32,000 / 64,000 pictures, every
//    address refused, written one picture a paragraph and eight a line: the time of each size
//    and its ratio to 8,000's; each size runs in a child process stopped at the cap (--cap-s,
//    120 s by default).
// After the subscription and after each of six refreshes a row shows the entry's folder: the
// pictures in images/, the members of images/manifest.json and how many of them exist, the
// pictures article.md shows from images/ and by web address, whether those three name the same
// files, the requests of that step for the entry's page and its pictures (the fixture's and the
// connections to the unreachable host), entry.json's size, whether read_entry_record reads it
// and how many pictures it leaves for later; under the table, the names in images/ and in the
// manifest after the last refresh.
//
// Limits: the program's own, except the stall window (HttpLimits::stall_timeout 1 s instead of
// 20 s), so that a stalling picture fails in about a second.
// Failures, each one that may pass, so the entry is tried again: a stalled answer (headers, then
// silence) for a picture on the fixture's host; for the unreachable host, a loopback port of this
// program that closes every connection unanswered, counted as a public address. (The fixture
// sends every other host to 127.0.0.1:1, a private address of a host the user did not give,
// which the client refuses for safety: such a picture is dropped, not retried.)
//
// Run: build/bench_feeds_retry [--cap-s=120] [--case=N ...]
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "feeds/articles/entry_record.hpp"
#include "feeds/articles/listing.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/images/localize.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/unique_fd.hpp"

namespace {

using namespace doroze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRefreshes = 6;
constexpr std::string_view kUnreachableHost = "no-such-host.invalid";
constexpr int kUnreachablePort = 4444;

// A loopback port that takes every connection and closes it at once, unanswered, counting them:
// a host the client cannot reach, failing as a network does.
class ClosingPort {
 public:
  ClosingPort() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener_ ||
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 16) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot open the closing port");
    }
    port_ = ntohs(address.sin_port);
    closer_ = std::jthread([this](std::stop_token stop) { close_each(stop); });
  }

  std::uint16_t port() const { return port_; }
  std::size_t connections() const { return connections_.load(); }

 private:
  void close_each(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd waiting{listener_.get(), POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      UniqueFd taken(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (taken) ++connections_;
    }
  }

  UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::atomic<std::size_t> connections_{0};
  std::jthread closer_;  // last, so that it stops before the listener closes
};

// A feed manager over a fresh folder against a loopback web, with the unreachable host.
struct Site {
  ClosingPort unreachable;
  testing::FixtureWeb web;
  testing::TempDir dir;
  testing::RecordedFeedEvents events;
  std::shared_ptr<FeedManager> manager;

  Site() {
    HttpLimits limits;
    limits.stall_timeout = 1s;
    HttpClientOptions options = web.client_options(limits);
    // Before the fixture's own catch-all.
    options.connect_to.insert(
        options.connect_to.begin(),
        fmt::format("{}:{}:127.0.0.1:{}", kUnreachableHost, kUnreachablePort, unreachable.port()));
    options.counted_as_public.push_back(fmt::format("127.0.0.1:{}", unreachable.port()));
    manager = feed_manager_new(dir.path() / "feeds", std::make_unique<HttpClient>(options),
                               events.sink());
  }
};

std::string on_site(std::string_view path) { return fmt::format("https://news.example{}", path); }

std::string unreachable_picture(std::string_view path) {
  return fmt::format("https://{}:{}{}", kUnreachableHost, kUnreachablePort, path);
}

// An article page that shows `pictures`, each after a paragraph the extractor keeps.
std::string page_showing(std::string_view title, const std::vector<std::string>& pictures) {
  std::string body;
  for (const std::string& src : pictures) {
    body += fmt::format(
        R"(<p>A paragraph long enough to be part of the article, with several words in it, )"
        R"(so that the extractor keeps it as the readable part.</p><img src="{}">)",
        src);
  }
  return fmt::format(
      R"(<html><head><title>{0}</title></head><body><article><h1>{0}</h1>{1})"
      R"(<p>The closing paragraph of the same article, also with enough words to count.</p>)"
      R"(</article></body></html>)",
      title, body);
}

// What one step left in the entry's folder, and the requests it made for the entry.
struct Row {
  std::string step;
  std::size_t files = 0;             // pictures in images/
  std::size_t manifest = 0;          // members of images/manifest.json
  std::size_t manifest_present = 0;  // of them, files that exist
  std::size_t shown_stored = 0;      // images/ links in article.md
  std::size_t shown_web = 0;         // pictures article.md shows by web address
  bool agree = false;                // files, manifest and article name the same pictures
  std::size_t page_requests = 0;
  std::size_t picture_requests = 0;
  std::optional<std::uintmax_t> record_bytes;
  bool record_reads = false;
  std::optional<std::size_t> left;  // pictures entry.json leaves for later
  bool page_failed = false;         // entry.json holds a fetch error
  std::string failure;              // the step's own error, if it answered one
  std::set<std::string> file_names, member_names;
};

std::set<std::string> picture_files(const fs::path& images) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& file : fs::directory_iterator(images, ignored)) {
    const std::string name = file.path().filename().string();
    if (file.is_regular_file() && name != "manifest.json") names.insert(name);
  }
  return names;
}

std::set<std::string> manifest_members(const fs::path& images) {
  std::set<std::string> names;
  auto text = read_regular_file(images / "manifest.json");
  if (!text) return names;
  auto json = parse_strict(*text);
  if (!json || !json->is_object()) return names;
  for (const auto& member : json->items()) names.insert(member.key());
  return names;
}

void read_article(const fs::path& article, Row& row, std::set<std::string>& shown) {
  auto text = read_regular_file(article);
  if (!text) return;
  static const std::regex stored(R"(!\[[^\]]*\]\(<?images/([^)>\s]+))");
  static const std::regex web(R"(!\[[^\]]*\]\(<?https?://)");
  for (auto it = std::sregex_iterator(text->begin(), text->end(), stored);
       it != std::sregex_iterator(); ++it) {
    ++row.shown_stored;
    shown.insert((*it)[1].str());
  }
  row.shown_web = static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text->begin(), text->end(), web), std::sregex_iterator()));
}

void read_folder(const fs::path& folder, Row& row) {
  const fs::path images = folder / "images";
  const std::set<std::string> files = picture_files(images);
  const std::set<std::string> members = manifest_members(images);
  std::set<std::string> shown;
  read_article(folder / "article.md", row, shown);
  row.files = files.size();
  row.manifest = members.size();
  for (const std::string& name : members) row.manifest_present += files.contains(name);
  row.agree = files == members && members == shown;
  row.file_names = files;
  row.member_names = members;
  std::error_code error;
  const auto bytes = fs::file_size(folder / std::string(feeds::kEntryRecordFile), error);
  if (!error) row.record_bytes = bytes;
  if (auto record = feeds::read_entry_record(folder)) {
    row.record_reads = true;
    row.left = record->pictures_left ? record->pictures_left->size() : 0;
    row.page_failed = record->fetch_error.has_value();
  }
}

// One case: the web as it answers at each step (0 is the subscription), and the entry's page.
struct RetryCase {
  std::string title;
  std::string feed;  // the feed document
  std::string page_path;
  std::function<void(Site&, int step)> serve;
};

std::vector<Row> run_case(const RetryCase& retry) {
  Site site;
  site.web.serve("/feed.xml", "application/rss+xml", retry.feed);
  std::string feed_id;
  std::vector<Row> rows;
  for (int step = 0; step <= kRefreshes; ++step) {
    retry.serve(site, step);
    site.web.forget_requests();
    const std::size_t unreachable_before = site.unreachable.connections();
    Row row;
    row.step = step == 0 ? "subscribe" : fmt::format("refresh {}", step);
    if (step == 0) {
      auto info = feeds::subscribe(*site.manager, on_site("/feed.xml"), 0);
      if (info) feed_id = info->id;
      if (!info) row.failure = info.error();
    } else if (auto refreshed = feeds::refresh_one(*site.manager, feed_id); !refreshed) {
      row.failure = refreshed.error();
    }
    for (const std::string& path : site.web.paths()) {
      row.page_requests += path == retry.page_path;
      row.picture_requests += path.starts_with("/pics/");
    }
    row.picture_requests += site.unreachable.connections() - unreachable_before;
    std::vector<EntryInfo> entries;
    if (!feed_id.empty()) {
      auto store = site.manager->store().read();
      entries = feeds::feed_entry_rows(*store, feed_id);
    }
    if (entries.size() == 1) {
      read_folder(fs::path(entries[0].article_path).parent_path(), row);
    } else if (row.failure.empty()) {
      row.failure = fmt::format("{} entries stored, not 1", entries.size());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

const char* yes_no(bool yes) { return yes ? "yes" : "no"; }

void print_rows(const RetryCase& retry, const std::vector<Row>& rows) {
  fmt::print("\n== {}\n", retry.title);
  fmt::print("{:<10} {:>5} {:>8} {:>5} {:>7} {:>7} {:>5} {:>5} {:>5} {:>10} {:>5} {:>4} {:>7}\n",
             "step", "files", "manifest", "exist", "shown:f", "shown:w", "agree", "page", "pics",
             "entry.json", "reads", "left", "pageerr");
  for (const Row& row : rows) {
    fmt::print("{:<10} {:>5} {:>8} {:>5} {:>7} {:>7} {:>5} {:>5} {:>5} {:>10} {:>5} {:>4} {:>7}\n",
               row.step, row.files, row.manifest, row.manifest_present, row.shown_stored,
               row.shown_web, yes_no(row.agree), row.page_requests, row.picture_requests,
               row.record_bytes ? fmt::format("{}", *row.record_bytes) : "-",
               yes_no(row.record_reads), row.left ? fmt::format("{}", *row.left) : "-",
               yes_no(row.page_failed));
    if (!row.failure.empty()) fmt::print("           failed: {}\n", row.failure);
  }
  const auto names = [](const std::set<std::string>& set) {
    return set.empty() ? std::string("(none)") : fmt::format("{}", fmt::join(set, " "));
  };
  fmt::print("at the end: images/ {}; manifest {}\n", names(rows.back().file_names),
             names(rows.back().member_names));
}

// The entry's requests in the refreshes after the `after`th.
std::size_t requests_after(const std::vector<Row>& rows, int after) {
  std::size_t count = 0;
  for (std::size_t at = static_cast<std::size_t>(after) + 1; at < rows.size(); ++at) {
    count += rows[at].page_requests + rows[at].picture_requests;
  }
  return count;
}

// The refreshes that fetched the entry's page again.
std::size_t refreshes_that_retried(const std::vector<Row>& rows) {
  std::size_t count = 0;
  for (std::size_t at = 1; at < rows.size(); ++at) count += rows[at].page_requests > 0;
  return count;
}

RetryCase flip_case() {
  const std::string picture = testing::make_picture(1000, 500, 3, ".jpg");
  return {"1. flip: A answers and B stalls at the subscription, A stalls and B answers after",
          testing::rss_feed("Flip", {{"Flip", on_site("/story/flip"), 1}}), "/story/flip",
          [picture](Site& site, int step) {
            if (step == 0) {
              site.web.serve(
                  "/story/flip", "text/html",
                  page_showing("Flip", {on_site("/pics/a.jpg"), on_site("/pics/b.jpg")}));
            }
            const bool a_answers = step == 0;
            const auto answer = [&](const char* path, bool answers) {
              if (answers) {
                site.web.serve(path, "image/jpeg", picture);
              } else {
                site.web.serve_stall(path, "", "image/jpeg");
              }
            };
            answer("/pics/a.jpg", a_answers);
            answer("/pics/b.jpg", !a_answers);
          }};
}

RetryCase moving_case() {
  const std::string picture = testing::make_picture(1000, 500, 3, ".jpg");
  return {"2. moving addresses: three pictures at a new ?v=N at every fetch, a fourth stalls",
          testing::rss_feed("Moving", {{"Moving", on_site("/story/moving"), 1}}), "/story/moving",
          [picture](Site& site, int step) {
            std::vector<std::string> shown;
            for (const char* name : {"c1", "c2", "c3"}) {
              site.web.serve(fmt::format("/pics/{}.jpg", name), "image/jpeg", picture);
              shown.push_back(on_site(fmt::format("/pics/{}.jpg?v={}", name, step)));
            }
            shown.push_back(on_site("/pics/never.jpg"));
            site.web.serve_stall("/pics/never.jpg", "", "image/jpeg");
            site.web.serve("/story/moving", "text/html", page_showing("Moving", shown));
          }};
}

RetryCase unreachable_case() {
  const std::string picture = testing::make_picture(1000, 500, 3, ".jpg");
  return {"3. unreachable host: one picture no connection reaches, beside one stored",
          testing::rss_feed("Far", {{"Far", on_site("/story/far"), 1}}), "/story/far",
          [picture](Site& site, int step) {
            if (step > 0) return;
            site.web.serve("/pics/kept.jpg", "image/jpeg", picture);
            site.web.serve(
                "/story/far", "text/html",
                page_showing("Far", {on_site("/pics/kept.jpg"), unreachable_picture("/x.jpg")}));
          }};
}

RetryCase gone_page_case() {
  return {"4. gone page: the entry's page answers 404, the feed carries a description",
          R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Gone</title>)"
          R"(<link>https://news.example/</link><item><title>Gone</title>)"
          R"(<link>https://news.example/story/gone</link><guid>gone-1</guid>)"
          R"(<pubDate>01 Mar 2024 10:00:00 GMT</pubDate><description>The feed's own summary )"
          R"(of the story, with enough words in it to stand for the article.</description>)"
          R"(</item></channel></rss>)",
          "/story/gone", [](Site& site, int step) {
            if (step == 0) site.web.serve("/story/gone", "text/html", "<html>gone</html>", 404);
          }};
}

RetryCase long_address_case() {
  constexpr std::size_t kAddressBytes = 300'000;
  std::string address = unreachable_picture("/p.jpg?pad=");
  address.append(kAddressBytes - address.size(), 'p');
  return {"5. long address: one picture at a 300,000-byte address of the unreachable host",
          testing::rss_feed("Long", {{"Long", on_site("/story/long"), 1}}), "/story/long",
          [address](Site& site, int step) {
            if (step == 0)
              site.web.serve("/story/long", "text/html", page_showing("Long", {address}));
          }};
}

void verdict(int number, const std::vector<Row>& rows) {
  const Row& last = rows.back();
  switch (number) {
    case 1:
      fmt::print(
          "verdict: A and B both shown from stored files after the last refresh: {} (from files "
          "{}, by web address {}); files=manifest=shown: {}\n",
          yes_no(last.shown_stored == 2 && last.shown_web == 0 && last.agree), last.shown_stored,
          last.shown_web, yes_no(last.agree));
      break;
    case 2: {
      bool always = true;
      for (const Row& row : rows) always = always && row.agree;
      fmt::print(
          "verdict: files=manifest=shown after every step: {}; files in images/ {} after the "
          "subscription, {} after the last refresh (no growth: {})\n",
          yes_no(always), rows.front().files, last.files, yes_no(last.files <= rows.front().files));
      break;
    }
    case 3:
      fmt::print(
          "verdict: requests for the entry after the 4th refresh: {}; refreshes that fetched its "
          "page again: {} of {}\n",
          requests_after(rows, 4), refreshes_that_retried(rows), kRefreshes);
      break;
    case 4: {
      std::size_t pages = 0;
      for (std::size_t at = 1; at < rows.size(); ++at) pages += rows[at].page_requests;
      fmt::print(
          "verdict: page requested {} times after the subscription (sound: at most 3); requests "
          "after the 4th refresh: {}\n",
          pages, requests_after(rows, 4));
      break;
    }
    case 5: {
      const Row& first = rows.front();
      fmt::print(
          "verdict: entry.json {} bytes after the subscription; read_entry_record reads it: {}; "
          "refreshes that fetched the page again: {} of {}\n",
          first.record_bytes ? fmt::format("{}", *first.record_bytes) : "(none)",
          yes_no(first.record_reads), refreshes_that_retried(rows), kRefreshes);
      break;
    }
  }
}

// How the converter writes a page's pictures: each a paragraph of its own, or several in one.
enum class Layout { Paragraphs, EightALine };

std::string_view layout_name(Layout layout) {
  return layout == Layout::Paragraphs ? "one a paragraph" : "eight a line";
}

// One saved page's Markdown of `count` pictures, as the converter writes it.
std::string markdown_of_pictures(int count, Layout layout) {
  std::string markdown = "# Pictures\n\n";
  for (int n = 0; n < count; ++n) {
    markdown += fmt::format("![desc {0}](https://private.example/p/{0}.jpg)", n);
    if (layout == Layout::Paragraphs || n % 8 == 7) {
      markdown += "\n\n";
    } else {
      markdown += ' ';
    }
  }
  return markdown;
}

struct RewriteTime {
  std::optional<double> seconds;  // none when the cap stopped it
  std::size_t addresses_left = 0;
};

// Runs rewrite_image_links on `count` refused pictures in a child process, stopped at `cap`.
RewriteTime time_rewrite(int count, Layout layout, std::chrono::seconds cap) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot open a pipe");
  UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    std::string markdown = markdown_of_pictures(count, layout);
    feeds::ImageUrlMap refused;
    for (int n = 0; n < count; ++n) {
      refused.emplace(fmt::format("https://private.example/p/{}.jpg", n),
                      std::string(feeds::kRefusedImage));
    }
    const auto start = Clock::now();
    const std::string rewritten = feeds::rewrite_image_links(std::move(markdown), refused);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::size_t left = 0;
    for (auto at = rewritten.find("](https://"); at != std::string::npos;
         at = rewritten.find("](https://", at + 1)) {
      ++left;
    }
    const std::string answer = fmt::format("{} {}", seconds, left);
    const bool sent =
        ::write(writing.get(), answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    ::_exit(sent ? 0 : 1);
  }
  writing.reset();
  pollfd waiting{reading.get(), POLLIN, 0};
  const int ready = ::poll(&waiting, 1, static_cast<int>(std::chrono::milliseconds(cap).count()));
  RewriteTime result;
  if (ready > 0) {
    char answer[64] = {};
    if (::read(reading.get(), answer, sizeof answer - 1) > 0) {
      double seconds = 0;
      if (std::sscanf(answer, "%lf %zu", &seconds, &result.addresses_left) == 2) {
        result.seconds = seconds;
      }
    }
  } else {
    ::kill(child, SIGKILL);
  }
  ::waitpid(child, nullptr, 0);
  return result;
}

void rewrite_case(std::chrono::seconds cap) {
  fmt::print("\n== 6. rewrite_image_links on one page of N pictures, every address refused\n");
  fmt::print("{:<16} {:>8} {:>12} {:>10} {:>10}\n", "layout", "pictures", "seconds", "ratio",
             "addr left");
  for (Layout layout : {Layout::Paragraphs, Layout::EightALine}) {
    std::optional<double> base;
    for (int count : {8'000, 32'000, 64'000}) {
      const RewriteTime took = time_rewrite(count, layout, cap);
      if (!took.seconds) {
        const std::string ratio = base ? fmt::format("> {:.1f}", cap.count() / *base) : "-";
        fmt::print("{:<16} {:>8} {:>12} {:>10} {:>10}\n", layout_name(layout), count,
                   fmt::format("over {} s", cap.count()), ratio, "-");
        continue;
      }
      if (!base) base = *took.seconds;
      fmt::print("{:<16} {:>8} {:>12.3f} {:>10.1f} {:>10}\n", layout_name(layout), count,
                 *took.seconds, *took.seconds / *base, took.addresses_left);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::chrono::seconds cap{120};
  std::set<int> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--cap-s=")) {
      cap = std::chrono::seconds(std::stol(std::string(arg.substr(8))));
    } else if (arg.starts_with("--case=")) {
      chosen.insert(std::stoi(std::string(arg.substr(7))));
    } else {
      fmt::print(stderr, "usage: {} [--cap-s=120] [--case=N ...]\n", argv[0]);
      return 2;
    }
  }
  const auto runs = [&](int number) { return chosen.empty() || chosen.contains(number); };
  const std::vector<std::function<RetryCase()>> cases = {flip_case, moving_case, unreachable_case,
                                                         gone_page_case, long_address_case};
  fmt::print(
      "Columns: files = pictures in images/; manifest = members of images/manifest.json, exist = "
      "of them on disk; shown:f / shown:w = pictures article.md shows from images/ / by web "
      "address; agree = files, manifest and article name the same pictures; page / pics = the "
      "step's requests for the entry's page / its pictures; entry.json = bytes; reads = "
      "read_entry_record reads it; left = pictures it leaves for later; pageerr = it holds a "
      "fetch error.\n");
  for (std::size_t at = 0; at < cases.size(); ++at) {
    const int number = static_cast<int>(at) + 1;
    if (!runs(number)) continue;
    const auto start = Clock::now();
    const RetryCase retry = cases[at]();
    const std::vector<Row> rows = run_case(retry);
    print_rows(retry, rows);
    verdict(number, rows);
    fmt::print("({:.1f} s)\n", std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (runs(6)) rewrite_case(cap);
  return 0;
}
