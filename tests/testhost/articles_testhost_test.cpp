// Saved pages through the real test host against the loopback fixture web: saving writes the
// article folder and registers the site, the listings show it, a reload replaces the folder only
// after its source was fetched, paths outside the feeds folder are refused, and deleting the
// site's last page removes the site.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "feeds/fixtures/fixture_server.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "helpers/temp_dir.hpp"
#include "support/json.hpp"
#include "testhost/fixture_args.hpp"
#include "testhost/running_host.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

// The page carries two titles, og tags, scripts and inline handlers, so that the saved files show
// which fields are read and that the active parts are gone. It links no icon itself; the site's
// home page does.
constexpr std::string_view kPost =
    R"h(<html><head><title>A "Quoted" Post</title>)h"
    R"h(<meta property="og:title" content="A Post">)h"
    R"h(<meta property="og:description" content="What it is about">)h"
    R"h(<meta property="og:site_name" content="Site Example">)h"
    R"h(<meta property="og:image" content="https://site.example/og.jpg">)h"
    R"h(<script>alert(1)</script></head><body><article><h1>A Post</h1>)h"
    R"h(<p onclick="alert(2)">A paragraph long enough to be the article, with several words in )h"
    R"h(it, so that the extractor keeps it as the readable part of the page.</p>)h"
    R"h(<p>Another paragraph of the same article, also with enough words to count for a lot.</p>)h"
    R"h(<script>document.write('evil')</script>)h"
    R"h(<img src="https://site.example/img/one.jpg" onerror="alert(3)"></article></body></html>)h";

class SavedPagesThroughTheTestHost : public ::testing::Test {
 protected:
  SavedPagesThroughTheTestHost() {
    web_.serve("/post", "text/html", std::string(kPost));
    web_.serve("/og.jpg", "image/jpeg", testing::make_picture(300, 200, 3, ".jpg"));
    web_.serve("/img/one.jpg", "image/jpeg", testing::make_picture(1000, 500, 3, ".jpg"));
    web_.serve("/", "text/html",
               R"(<html><head><title>Home</title><link rel="icon" href="/icon.png"></head>)"
               R"(<body>home</body></html>)");
    web_.serve("/icon.png", "image/png", testing::make_picture(32, 32, 3, ".png"));
  }

  // Posts the arguments as JSON to the command's address and gives back the parsed reply. When
  // kind is given, it receives the reply header that tells "ok" from "error"; without an answer it
  // keeps its old value.
  Json call(const std::string& name, const Json& args, std::string* kind = nullptr) {
    auto reply = host_.client().Post(("/__ipc/" + name).c_str(), host_.with_token(), args.dump(),
                                     "application/json");
    if (!reply) return "(no answer)";
    if (kind != nullptr) *kind = reply->get_header_value("X-Doroze-Reply");
    // With exceptions off, a body that is not JSON gives a discarded value instead of a throw.
    auto parsed = Json::parse(reply->body, nullptr, false);
    return parsed;
  }

  fs::path feeds() const { return home_.path() / ".config/doroze/feeds"; }

  // The order of these members matters: host_ is built from the other two, so they come first, and
  // it is destroyed before the web and the folder it was given.
  testing::TempDir home_;
  testing::FixtureWeb web_;
  testing::RunningHost host_{home_.path(), testing::fixture_args(web_, home_)};
};

TEST_F(SavedPagesThroughTheTestHost, SavingListingReloadingAndDeletingAPage) {
  // The calls below need a port, so the test stops here without one and shows the host's first
  // line as the reason.
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  std::string kind;
  const Json saved = call("save_page", {{"url", "https://www.site.example/post"}}, &kind);
  ASSERT_EQ(kind, "ok") << saved.dump();
  // "saved/" has 6 characters and "site-example/" has 13, so substr(19) leaves the name of the
  // article's folder. For an id shorter than 19 characters substr would throw.
  const fs::path folder =
      feeds() / "saved/site-example" / saved["id"].get<std::string>().substr(19);
  EXPECT_EQ(saved["id"].get<std::string>().rfind("saved/site-example/", 0), 0u) << saved.dump();
  EXPECT_EQ(saved["feed_id"], "saved/site-example");
  EXPECT_EQ(saved["source_url"], "https://www.site.example/post");
  EXPECT_EQ(saved["article_path"], (folder / "article.md").string());
  EXPECT_EQ(saved["preview_path"], (folder / "preview.jpg").string());
  EXPECT_EQ(saved["og_description"], "What it is about");
  EXPECT_EQ(saved["author"], nullptr);

  // article.md: the saved page's frontmatter, the preview line, then the Markdown, with no script.
  const std::string article = testing::read_file(folder / "article.md");
  // The title comes from the reply, so this ties the frontmatter to the reply without fixing which
  // of the page's two titles was taken.
  const std::string title = saved["title"].get<std::string>();
  const std::string head = "---\ntitle: \"" + title +
                           "\"\nsource: \"https://www.site.example/post\"\n"
                           "site: \"site.example\"\nfetched: ";
  // Only the text up to "fetched: " is compared, because the time after it differs from run to
  // run; the next check picks up at the time's "+00:00" end.
  EXPECT_EQ(article.substr(0, head.size()), head) << article;
  EXPECT_NE(article.find("+00:00\n---\n\n![](preview.jpg)\n\n"), std::string::npos) << article;
  EXPECT_NE(article.find("images/one.thumb.jpg"), std::string::npos) << article;
  // Each of these strings occurs in kPost, so finding none of them shows that the parts were
  // removed and not merely absent from the source.
  for (std::string_view hostile : {"<script", "alert(", "onclick", "onerror", "evil"}) {
    EXPECT_EQ(article.find(hostile), std::string::npos) << hostile << "\n" << article;
  }
  // The whole file is compared, which also fixes the key order, the indent and the missing final
  // newline. preview_path is null here even though the reply names a preview.
  EXPECT_EQ(testing::read_file(folder / "meta.json"),
            "{\n  \"title\": \"A Post\",\n  \"description\": \"What it is about\",\n"
            "  \"image_url\": \"https://site.example/og.jpg\",\n"
            "  \"site_name\": \"Site Example\",\n  \"preview_path\": null\n}");
  EXPECT_TRUE(fs::is_regular_file(folder / "preview.jpg"));
  EXPECT_TRUE(fs::is_regular_file(folder / "images/one.thumb.jpg"));
  EXPECT_TRUE(fs::is_regular_file(folder / "images/manifest.json"));
  EXPECT_TRUE(fs::is_regular_file(feeds() / "saved/site-example/favicon.png"));

  // The listings.
  const Json sites = call("list_saved_sites", Json::object());
  ASSERT_EQ(sites.size(), 1u) << sites.dump();
  EXPECT_EQ(sites[0]["id"], "site-example");
  EXPECT_EQ(sites[0]["domain"], "site.example");
  EXPECT_EQ(sites[0]["title"], "Site Example");
  EXPECT_EQ(sites[0]["favicon_path"], (feeds() / "saved/site-example/favicon.png").string());
  EXPECT_EQ(sites[0]["article_count"], 1);
  const Json rows = call("get_saved_articles", {{"siteId", "site-example"}});
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  Json expected = saved;
  expected["title"] = title;
  // The row must match the reply to save_page in every field, so a field added to one has to be
  // added to the other.
  EXPECT_EQ(rows[0], expected);
  // A site id that is a path step gives an empty list, not an error, and "saved" is not listed as
  // a feed of its own.
  EXPECT_EQ(call("get_saved_articles", {{"siteId", ".."}}), Json::array());
  EXPECT_EQ(call("get_feed_entries", {{"feedId", "saved"}}), Json::array());

  // Reloading: paths outside an article folder are refused, a failed fetch changes nothing.
  for (const std::string& path :
       {std::string("/etc/passwd"), (feeds() / "saved/site-example/../../feeds.json").string(),
        (feeds() / "saved/sites.json").string(), std::string("relative/article.md"),
        (feeds() / "saved/site-example").string(), std::string(1, '\0')}) {
    // In turn: a file outside the feeds folder, a path that climbs back to feeds.json, the list of
    // sites, a relative path, a site's folder and a lone NUL byte. They all get the same message.
    EXPECT_EQ(call("reload_article", {{"articlePath", path}}, &kind), "Invalid article path")
        << path;
    EXPECT_EQ(kind, "error");
  }
  // The same path now answers 500, so the reload fails at its fetch, and article.md must still
  // hold the bytes read before.
  web_.serve("/post", "text/html", "gone", 500);
  const Json failed = call("reload_article", {{"articlePath", saved["article_path"]}}, &kind);
  EXPECT_EQ(kind, "error") << failed.dump();
  EXPECT_EQ(testing::read_file(folder / "article.md"), article);
  web_.serve("/post", "text/html", std::string(kPost));
  const Json reloaded = call("reload_article", {{"articlePath", saved["article_path"]}}, &kind);
  ASSERT_EQ(kind, "ok") << reloaded.dump();
  // A reload's ids leave out the "saved/" that save_page puts in front, in both id and feed_id.
  EXPECT_EQ(reloaded["id"], "site-example/" + folder.filename().string());
  EXPECT_EQ(reloaded["feed_id"], "site-example");
  const std::string again = testing::read_file(folder / "article.md");
  // After a reload the frontmatter has no "site: " line, unlike the one written by save_page.
  EXPECT_EQ(again.find("site: "), std::string::npos) << again;

  // Deleting the site's last page drops the site and its folder.
  EXPECT_EQ(call("delete_saved_article", {{"entryId", "saved/site-example"}}, &kind),
            "Invalid saved article ID: saved/site-example");
  // An id without a folder name and one with ".." are both refused, and the message repeats the id
  // as it was sent.
  EXPECT_EQ(call("delete_saved_article", {{"entryId", "saved/../x"}}, &kind),
            "Invalid saved article ID: saved/../x");
  // The id from the first save still works after the reload, since the folder kept its name.
  EXPECT_EQ(call("delete_saved_article", {{"entryId", saved["id"]}}, &kind), nullptr);
  EXPECT_EQ(kind, "ok");
  EXPECT_FALSE(fs::exists(feeds() / "saved/site-example"));
  EXPECT_EQ(call("list_saved_sites", Json::object()), Json::array());
  // The list of sites stays on disk with an empty object; only the entry goes.
  EXPECT_EQ(testing::read_file(feeds() / "saved/sites.json"), "{\n  \"sites\": {}\n}");
}

}  // namespace
}  // namespace doroze
