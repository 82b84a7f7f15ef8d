// The readers' byte budget grows with the file: a real file builds a few times its size and is
// read whole, while what builds many times its size is still refused. The files here are shaped
// as a heavy user's at a fraction of their count, read with the same multiple and no floor, so
// that the floor cannot hide what the multiple does.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "bookmarks/parsers/chromium.hpp"
#include "bookmarks/parsers/firefox.hpp"
#include "bookmarks/parsers/safari.hpp"
#include "bookmarks/real_shaped.hpp"
#include "helpers/temp_dir.hpp"
#include "hostile_places.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

constexpr BookmarkBudgetRule kNoFloor{.floor_bytes = 0};

std::uint32_t bookmark_count(const std::vector<BookmarkNode>& roots) {
  std::uint32_t count = 0;
  for (const BookmarkNode& root : roots) count += root.folder() ? root.folder()->count : 1;
  return count;
}

TEST(BookmarkBudgetRule, IsTheFloorOrEightTimesTheFile) {
  const BookmarkBudgetRule rule;
  EXPECT_EQ(rule.bytes_for(0), std::size_t{64} << 20);
  EXPECT_EQ(rule.bytes_for(std::size_t{8} << 20), std::size_t{64} << 20);
  EXPECT_EQ(rule.bytes_for(29'000'000), 232'000'000u);
  EXPECT_EQ(rule.bytes_for(std::numeric_limits<std::uint64_t>::max()),
            std::numeric_limits<std::size_t>::max());
}

TEST(BookmarkBudgets, RealShapedFilesAreReadWholeAndAmplifyingOnesRefused) {
  testing::TempDir dir;
  const testing::TempDir temp;
  using Reader = std::function<Result<std::vector<BookmarkNode>>(const fs::path&)>;
  const Reader chromium = [](const fs::path& p) {
    return read_chromium_bookmarks(p.string(), kNoFloor);
  };
  const Reader safari = [](const fs::path& p) {
    return read_safari_bookmarks(p.string(), kNoFloor);
  };
  const Reader firefox = [&](const fs::path& p) {
    return read_firefox_bookmarks(
        p.string(), FirefoxReadOptions{temp.path(), std::chrono::seconds(60), kNoFloor});
  };
  const auto file = [&](const char* name, const std::string& bytes) {
    return dir.write(name, bytes);
  };
  const auto places = [&](const char* name, const std::string& sql) {
    const fs::path path = dir.path() / name;
    bench::run_places_sql(path, sql);
    return path;
  };

  struct Case {
    std::string name;
    Reader read;
    fs::path path;
    std::uint32_t bookmarks = 0;  // 0: refused
    std::string error = {};
  };
  // A fiftieth of 50,000 Chromium bookmarks, 100,000 Firefox ones beside as many history
  // places, 40,000 Safari ones in XML, 18,000 synced and 1,000 reading-list items in binary.
  const std::vector<Case> cases = {
      {"chromium", chromium, file("Bookmarks", testing::chromium_shaped(1000)), 1000},
      {"firefox", firefox, places("places.sqlite", testing::firefox_shaped_sql(2000, 2000)), 2000},
      {"firefox without history", firefox,
       places("bookmarks-only.sqlite", testing::firefox_shaped_sql(2000, 0)), 2000},
      {"safari xml", safari, file("xml.plist", testing::safari_shaped(800, 0, false, false)), 800},
      {"safari binary", safari, file("bin.plist", testing::safari_shaped(360, 20, true, true)),
       380},
      // 40 bookmarks holding one address of 128 KiB twice each: 60 times the file.
      {"one place under many bookmarks", firefox,
       places("shared.sqlite", bench::shared_place_sql(40, 131072)), 0,
       "Failed to query bookmarks: the bookmarks take more than 1 MiB"},
  };
  for (const Case& c : cases) {
    auto read = c.read(c.path);
    if (c.bookmarks == 0) {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(bookmark_count(*read), c.bookmarks) << c.name;
  }
}

}  // namespace
}  // namespace doroze
