// Deletions that a kill cuts short, with real processes: the program (doroze-invoke) unsubscribes
// a feed and deletes a saved page, two at once, and is killed at varying points. Whatever
// moment the kill lands on, every folder a listing shows is a whole article, and the next start
// removes what the killed deletion left aside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

const std::string kInvoke = std::string(DOROZE_BINARY_DIR) + "/doroze-invoke";

constexpr int kEntries = 120;
constexpr int kImages = 12;

// The program running one command against the folders of `home`; its output is dropped.
pid_t start_invoke(const fs::path& home, const std::string& command, const std::string& json) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::dup2(null, 2);
  ::execl(kInvoke.c_str(), kInvoke.c_str(), command.c_str(), json.c_str(), nullptr);
  ::_exit(127);
}

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(atomic_replace(path, text).ok()) << path;
}

// An article folder with its files and images, as the program writes one.
void write_article(const fs::path& folder, const std::string& title) {
  write(folder / "meta.json", "{}");
  for (int i = 0; i < kImages; ++i)
    write(folder / "images" / (std::to_string(i) + ".thumb.jpg"), std::string(512, 'j'));
  write(folder / "article.md", "---\ntitle: \"" + title + "\"\n---\n\nBody");
}

struct Store {
  testing::TempDir home;
  fs::path feeds = home.path() / "config" / "doroze" / "feeds";

  void subscribe_big_feed() {
    write(feeds / "feeds.json",
          R"({"feeds":[{"id":"big","url":"https://x.example/feed","title":"Big","site_url":"",)"
          R"("favicon_path":null,"added_at":"2024-01-01T00:00:00+00:00","last_fetched":null,)"
          R"("retention":100,"notify":true}],"defaults":{"refresh_interval_minutes":60,)"
          R"("retention":100}})");
    for (int i = 0; i < kEntries; ++i)
      write_article(feeds / "big" / ("2024-01-01-entry-" + std::to_string(i)), "Entry");
  }
  void save_two_pages() {
    write(feeds / "saved" / "sites.json",
          R"({"sites":{"site-example":{"domain":"site.example","title":"Site",)"
          R"("favicon_path":null,"has_feed":false,"feed_url":null}}})");
    for (const char* page : {"page", "other"}) {
      write_article(feeds / "saved" / "site-example" / page, page);
      for (int i = 0; i < 200; ++i)
        write(feeds / "saved" / "site-example" / page / "images" / ("x" + std::to_string(i)), "x");
    }
  }

  // The folders a listing would show: every one of them must be a whole article.
  void expect_only_whole_articles(int round) const {
    for (const fs::path& parent : {feeds / "big", feeds / "saved" / "site-example"}) {
      if (!fs::is_directory(parent)) continue;
      for (const auto& item : fs::directory_iterator(parent)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(".") || !item.is_directory()) continue;
        EXPECT_TRUE(fs::is_regular_file(item.path() / "article.md"))
            << "round " << round << ": " << item.path() << " has no article.md";
        EXPECT_TRUE(fs::is_regular_file(item.path() / "meta.json")) << "round " << round;
        std::size_t images = 0;
        for (const auto& image : fs::directory_iterator(item.path() / "images")) {
          (void)image;
          ++images;
        }
        EXPECT_GE(images, static_cast<std::size_t>(kImages))
            << "round " << round << ": " << item.path() << " was emptied";
      }
    }
  }

  // Names that deletions of dead processes left aside.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(feeds); it != fs::end(it); ++it) {
      const std::string name = it->path().filename().string();
      if (name.find(".deleting-") != std::string::npos) {
        found.push_back(fs::relative(it->path(), feeds).string());
        it.disable_recursion_pending();
      }
    }
    return found;
  }
};

TEST(DeletionKills, NeverLeaveATornFolderAndTheNextStartClearsWhatWasLeftAside) {
  Store store;
  bool any_cut_short = false;
  constexpr int kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    if (!fs::exists(store.feeds / "big")) store.subscribe_big_feed();
    if (!fs::exists(store.feeds / "saved" / "site-example" / "page")) store.save_two_pages();

    // Two processes at once; each killed after its own while, from before its work to after it.
    const pid_t unsubscribing =
        start_invoke(store.home.path(), "unsubscribe_feed", R"({"feedId":"big"})");
    const pid_t deleting = start_invoke(store.home.path(), "delete_saved_article",
                                        R"({"entryId":"saved/site-example/page"})");
    // The program starts in a few tens of milliseconds and deletes for about as long again.
    ::usleep(static_cast<useconds_t>(20'000 + (round * 7919) % 280'000));
    ::kill(unsubscribing, SIGKILL);
    ::usleep(static_cast<useconds_t>((round * 3571) % 40'000));
    ::kill(deleting, SIGKILL);
    for (const pid_t child : {unsubscribing, deleting}) {
      int status = 0;
      ::waitpid(child, &status, 0);
      any_cut_short = any_cut_short || WIFSIGNALED(status);
    }
    store.expect_only_whole_articles(round);
  }
  EXPECT_TRUE(any_cut_short) << "no kill landed while the program ran";

  // The next start of the program removes what the killed deletions left aside.
  const pid_t starting = start_invoke(store.home.path(), "list_feeds", "{}");
  int status = 0;
  ::waitpid(starting, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(store.leftovers(), std::vector<std::string>{});
  store.expect_only_whole_articles(kRounds);
}

}  // namespace
}  // namespace doroze
