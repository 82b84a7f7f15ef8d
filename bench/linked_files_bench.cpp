// Saving a page whose link is a 30 MB audio file, against the feed tests' loopback web: the
// link becomes a link card from the answer's headers (or, without a Content-Type, from its first
// bytes), and the file is not downloaded. Each save runs in a child process of its own, so that
// the memory it adds at its peak is its own; the median and the range of 9 saves are printed,
// beside the same save of an ordinary article page (text only). Goal: under 1 s and 30 MB.
//
// Run: build/bench_linked_files
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "child_figures.hpp"
#include "feeds/articles/save_article.hpp"
#include "feeds/fixtures/fixture_server.hpp"
#include "feeds/fixtures/no_events.hpp"
#include "feeds/manager.hpp"
#include "helpers/temp_dir.hpp"

namespace {

using namespace doroze;

constexpr std::size_t kAudioBytes = 30u << 20;
constexpr int kRuns = 9;

using Figures = bench::ChildFigures;

// One save in a child process; the feeds folder is a fresh temporary one.
Figures save_in_child(const testing::FixtureWeb& web, const std::string& url) {
  return bench::in_child([&] {
    testing::TempDir dir;
    auto manager =
        feed_manager_new(dir.path() / "feeds", std::make_unique<HttpClient>(web.client_options()),
                         std::make_unique<testing::NoFeedEvents>());
    auto saved = feeds::save_web_page(*manager, url);
    if (!saved) std::fprintf(stderr, "%s: %s\n", url.c_str(), saved.error().c_str());
    return saved.ok() ? 1 : 0;
  });
}

void report(const char* what, const std::vector<Figures>& runs) {
  const bool all_ok =
      std::all_of(runs.begin(), runs.end(), [](const Figures& f) { return f.answer == 1; });
  std::printf("| %s | %s | %s |\n", what, all_ok ? "saved" : "FAILED",
              bench::spread_cells(bench::spread_of(runs)).c_str());
}

}  // namespace

int main() {
  testing::FixtureWeb web;
  // An MP3 as podcasts serve it: an ID3 tag, then frames.
  std::string audio = "ID3\x04";
  audio.resize(kAudioBytes, '\xFB');
  web.serve("/episode.mp3", "audio/mpeg", audio);
  web.serve("/untyped.mp3", "", audio);
  // The page beside them has no pictures: libvips, once started here, cannot work in the
  // children this forks.
  std::string page = "<html><head><title>An article</title></head><body><article>";
  for (int i = 0; i < 20; ++i) {
    page +=
        "<p>A paragraph of an ordinary article, long enough to be read as one, with commas, "
        "clauses and the words a reader came to the page for.</p>";
  }
  web.serve("/article", "text/html", page + "</article></body></html>");
  web.serve("/favicon.ico", "image/png", "not a picture");

  std::printf("Saving a page (9 saves each, each in a fresh process; median [least-most])\n");
  std::printf("| link | result | time (ms) | peak memory added (MiB) |\n|---|---|---|---|\n");
  const auto runs = [&](const std::string& url) {
    std::vector<Figures> figures;
    for (int i = 0; i < kRuns; ++i) figures.push_back(save_in_child(web, url));
    return figures;
  };
  report("30 MB MP3, audio/mpeg", runs("https://news.example/episode.mp3"));
  report("30 MB MP3, no Content-Type", runs("https://news.example/untyped.mp3"));
  report("an article page", runs("https://news.example/article"));
  std::printf("goal: the MP3 links under 1000 ms and under 30 MiB\n");
  return 0;
}
