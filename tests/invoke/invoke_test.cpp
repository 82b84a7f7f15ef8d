/*
 * Runs the doroze-invoke program as a separate process and checks its exit status, stdout and
 * stderr. Each test makes a temporary home and hands it over through HOME, mostly with
 * XDG_CONFIG_HOME as well, so the state files land where the test can read them. A reply comes as
 * one line of JSON on stdout with status 0, an error as text on stderr with status 1.
 */
#include <gtest/gtest.h>

#include "helpers/temp_dir.hpp"
#include "support/json.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

const std::string kInvoke = std::string(DOROZE_BINARY_DIR) + "/doroze-invoke";

TEST(Invoke, AnUnknownCommandPrintsNotFoundAndExitsOne) {
  testing::TempDir home;
  auto r =
      testing::run_command("HOME='" + home.path().string() + "' " + kInvoke + " Open_file '{}'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Command Open_file not found\n");
  EXPECT_EQ(r.out, "");
}

TEST(Invoke, FeedCommandsRunAgainstTheFeedsFolder) {
  testing::TempDir home;
  const std::string env = "HOME='" + home.path().string() + "' XDG_CONFIG_HOME='" +
                          (home.path() / "config").string() + "' ";
  auto listed = testing::run_command(env + kInvoke + " list_feeds");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "[]\n");
  auto marked = testing::run_command(env + kInvoke + R"( mark_entry_read '{"entryId":"a/b"}')");
  EXPECT_EQ(marked.status, 0) << marked.err;
  // The mark is looked up in the file itself, since the process that made it has already ended.
  EXPECT_NE(testing::read_file(home.path() / "config/doroze/feeds/state.json").find("\"a/b\""),
            std::string::npos);
}

// Each article command answers from the program: a reply and 0, or an error text and 1.
TEST(Invoke, TheArticleCommandsAnswer) {
  testing::TempDir home;
  const std::string env = "HOME='" + home.path().string() + "' XDG_CONFIG_HOME='" +
                          (home.path() / "config").string() + "' ";
  const fs::path page = home.path() / "config/doroze/feeds/saved/site/page";
  // The article is planted by hand: its folder path below feeds/ is the id the commands use, and
  // the title comes from the block between the dashes.
  home.write("config/doroze/feeds/saved/site/page/article.md", "---\ntitle: \"Page\"\n---\n\nBody");
  struct Case {
    std::string command;
    int status;
    std::string out;
    std::string err;
  };
  // The order matters: the article must be listed before the last case deletes it. A planted
  // article folder alone does not make its site show up in list_saved_sites.
  const Case cases[] = {
      {R"(get_feed_entries '{"feedId":"nothing"}')", 0, "[]\n", ""},
      {R"(get_saved_articles '{"siteId":"site"}')", 0,
       R"([{"id":"saved/site/page","feed_id":"saved/site","title":"Page","author":null,)"
       R"("date":null,"source_url":"","article_path":")" +
           (page / "article.md").string() +
           R"(","preview_path":null,"og_description":null,"read":false,"starred":false,"fetch_error":null}])"
           "\n",
       ""},
      {"list_saved_sites", 0, "[]\n", ""},
      {R"(reload_article '{"articlePath":"/etc/passwd"}')", 1, "", "Invalid article path\n"},
      {R"(delete_saved_article '{"entryId":"saved/.."}')", 1, "",
       "Invalid saved article ID: saved/..\n"},
      {R"(delete_saved_article '{"entryId":"saved/site/page"}')", 0, "null\n", ""},
  };
  for (const Case& c : cases) {
    auto r = testing::run_command(env + kInvoke + " " + c.command);
    EXPECT_EQ(r.status, c.status) << c.command << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.command;
    EXPECT_EQ(r.err, c.err) << c.command;
  }
  // The parent is the site's folder, which must go along with its last article.
  EXPECT_FALSE(fs::exists(page.parent_path()));
  auto saved = testing::run_command(env + kInvoke + R"( save_page '{"url":"not an address"}')");
  EXPECT_EQ(saved.status, 1);
  EXPECT_NE(saved.err, "");
}

// Two programs marking entries at the same time: the file ends with every mark of both.
TEST(Invoke, TwoProcessesMarkingAtOnceLoseNothing) {
  testing::TempDir home;
  // $1 is the home and $2 the program. Two background loops mark 25 ids each under their own
  // prefix, one/1 to one/25 and two/1 to two/25, and wait holds the script until both are done.
  const fs::path script = home.write("mark.sh", R"(
export HOME="$1" XDG_CONFIG_HOME="$1/config"
for who in one two; do
  (for i in $(seq 1 25); do
     "$2" mark_entry_starred "{\"entryId\":\"$who/$i\"}" >/dev/null || exit 1
   done) &
done
wait
)");
  auto both = testing::run_command("bash '" + script.string() + "' '" + home.path().string() +
                                   "' '" + kInvoke + "'");
  ASSERT_EQ(both.status, 0) << both.err;
  auto state = parse_strict(testing::read_file(home.path() / "config/doroze/feeds/state.json"));
  ASSERT_TRUE(state.ok()) << state.error();
  // No id is shared, so 2 x 25 marks must give 50 entries; a lost update would leave fewer.
  EXPECT_EQ((*state)["entries"].size(), 50u);
}

}  // namespace
}  // namespace doroze
