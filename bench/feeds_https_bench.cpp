// Fetch once, connect once: subscribing to a feed of 500 entries whose article pages a loopback
// HTTPS server answers (its certificate made at start, trusted through a CA file as a system
// bundle is), every entry stored, against curl fetching the same answers with the same
// parallelism in one process (--parallel, at most one transfer at a time, as the subscription
// downloads its pages one after another while it extracts and stores the ones it has). Goal: at
// most 1.5 times curl.
//
// Beside the time each case reports the answers it asked for and how many times the process
// opened the CA file (ca_loads, counted with inotify): the certificate store is built once,
// not for every TLS connection.
//
// A third case fetches the same answers through the program's client alone.
//
// Run: build/bench_feeds_https [--entries=500] [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "feed_bench_support.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/no_events.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"

extern char** environ;

namespace {

using namespace doroze;
namespace fs = std::filesystem;

int entries = 500;

// An article page of a blog's size: about 12 KB of markup around some 600 words, no pictures
// (the figure is about the requests, not about images).
std::string blog_page(int n) {
  std::string body;
  for (int p = 0; p < 12; ++p) {
    body += fmt::format(
        "<p>Paragraph {} of article {}: the council said on Tuesday that the new housing plans "
        "would go ahead despite local worries about traffic and schools in the valley where "
        "residents have lived for generations.</p>",
        p, n);
  }
  return fmt::format(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Article {0}</title>"
      "<meta property=\"og:description\" content=\"About article {0}\"><link rel=\"stylesheet\" "
      "href=\"/style.css\"></head><body><header><nav><a href=\"/\">Home</a> <a "
      "href=\"/about\">About</a></nav></header><main><article><h1>Article {0}</h1>{1}</article>"
      "</main><footer>Blog footer</footer></body></html>",
      n, body);
}

struct BlogSite {
  testing::FixtureWeb web;
  testing::TempDir dir;
  fs::path ca_file = dir.path() / "ca.pem";

  BlogSite() {
    std::vector<testing::TestEntry> listed;
    for (int n = entries; n >= 1; --n) {
      web.serve(fmt::format("/a/{}", n), "text/html", blog_page(n));
      listed.push_back(
          {fmt::format("Article {}", n), fmt::format("https://news.example/a/{}", n), 1 + n % 28});
    }
    web.serve("/feed.xml", "application/rss+xml", testing::rss_feed("Blog", listed));
    std::ofstream(ca_file) << web.client_options().trusted_ca_pem;
  }

  HttpClientOptions options() const {
    HttpClientOptions options = web.client_options();
    options.trusted_ca_pem.clear();
    options.trusted_ca_file = ca_file.string();
    return options;
  }
};

// Counts the opens of one file while it lives.
class OpenCounter {
 public:
  explicit OpenCounter(const fs::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, file.c_str(), IN_OPEN);
  }
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;
  // The opens since the last call.
  long take() {
    long opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        opens += (event->mask & IN_OPEN) != 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
};

using doroze::bench::process_cpu_ms;

void add_spread(benchmark::internal::Benchmark* bench) { doroze::bench::add_spread(bench, 5); }

BlogSite& site() {
  static BlogSite made;
  return made;
}

void BM_Subscribe500OverHttps(benchmark::State& state) {
  BlogSite& blog = site();
  OpenCounter ca_opens(blog.ca_file);
  for (auto _ : state) {
    state.PauseTiming();
    testing::TempDir dir;
    auto manager =
        feed_manager_new(dir.path() / "feeds", std::make_unique<HttpClient>(blog.options()),
                         std::make_unique<testing::NoFeedEvents>());
    blog.web.forget_requests();
    (void)ca_opens.take();
    const double cpu = process_cpu_ms();
    state.ResumeTiming();
    auto info = feeds::subscribe(*manager, "https://news.example/feed.xml", 0);
    state.PauseTiming();
    state.counters["ca_loads"] = static_cast<double>(ca_opens.take());
    state.counters["answers"] = static_cast<double>(blog.web.requests().size());
    state.counters["cpu_ms"] = process_cpu_ms() - cpu;
    if (!info || info->total_count != static_cast<std::uint32_t>(entries)) {
      state.SkipWithError(info ? "not every entry was stored" : info.error().c_str());
      break;
    }
    manager.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Subscribe500OverHttps)->Apply(add_spread);

// The same answers through the program's HTTP client alone, one after another: what fetching
// costs of the subscription, beside what storing 500 articles does.
void BM_SameAnswersWithOurClient(benchmark::State& state) {
  BlogSite& blog = site();
  OpenCounter ca_opens(blog.ca_file);
  std::vector<std::string> urls = {"https://news.example/feed.xml",
                                   "https://news.example/favicon.ico"};
  for (int n = entries; n >= 1; --n) urls.push_back(fmt::format("https://news.example/a/{}", n));
  for (auto _ : state) {
    state.PauseTiming();
    const HttpClient client(blog.options());
    (void)ca_opens.take();
    state.ResumeTiming();
    for (const std::string& url : urls) {
      if (!std::holds_alternative<HttpResponse>(client.get(url))) {
        state.SkipWithError("a request failed");
        break;
      }
    }
    state.counters["ca_loads"] = static_cast<double>(ca_opens.take());
    state.counters["answers"] = static_cast<double>(urls.size());
  }
}
BENCHMARK(BM_SameAnswersWithOurClient)->Apply(add_spread);

// The answers a subscription asks for, fetched by curl: one process, one transfer at a time.
void BM_SameAnswersWithCurlParallel(benchmark::State& state) {
  BlogSite& blog = site();
  testing::TempDir dir;
  const fs::path config = dir.path() / "curl.conf";
  {
    std::ofstream out(config);
    // Asking for the encodings the program asks for, so the server compresses alike.
    out << "silent\nshow-error\ncompressed\nparallel\nparallel-max = 1\ncacert = \""
        << blog.ca_file.string() << "\"\nconnect-to = \":443:127.0.0.1:" << blog.web.https_port()
        << "\"\n";
    out << "url = \"https://news.example/feed.xml\"\noutput = \"/dev/null\"\n";
    out << "url = \"https://news.example/favicon.ico\"\noutput = \"/dev/null\"\n";
    for (int n = entries; n >= 1; --n) {
      out << "url = \"https://news.example/a/" << n << "\"\noutput = \"/dev/null\"\n";
    }
  }
  OpenCounter ca_opens(blog.ca_file);
  for (auto _ : state) {
    (void)ca_opens.take();
    std::string config_text = config.string();
    char curl[] = "curl";
    char flag[] = "--config";
    char* argv[] = {curl, flag, config_text.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.counters["ca_loads"] = static_cast<double>(ca_opens.take());
    state.counters["answers"] = entries + 2.0;
  }
}
BENCHMARK(BM_SameAnswersWithCurlParallel)->Apply(add_spread);

}  // namespace

int main(int argc, char** argv) {
  return doroze::bench::run_feed_benches(argc, argv, [](std::string_view arg) {
    if (!arg.starts_with("--entries=")) return false;
    entries = std::stoi(std::string(arg.substr(10)));
    return true;
  });
}
