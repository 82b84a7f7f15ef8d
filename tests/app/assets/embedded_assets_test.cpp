/*
 * Tests the embedded asset store on two kinds of table: small ones compressed in the test, which
 * pin down the lookup rules, and the one built into the programs, which is checked for hashed
 * names, script digests and a complete start page. The small tables go through compress into a
 * TestStore, which wraps them in an EmbeddedAssetStore. There get takes an exact key and may find
 * nothing, while resolve takes a request path and falls back as far as the start page. Further
 * tests cover the policy put into a page's head and scan the built programs for readable markup.
 */
#include "app/assets/embedded_assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

namespace doroze {
namespace {

std::vector<unsigned char> compress(std::string_view bytes) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
  // Passed in as the capacity and overwritten with the length really used, which is why the buffer
  // is cut to it afterwards.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// A store over entries made in the test; keys must be given in sorted order.
class TestStore {
 public:
  explicit TestStore(std::vector<std::pair<std::string, std::vector<unsigned char>>> files)
      : files_(std::move(files)) {
    for (const auto& [key, stored] : files_) entries_.push_back({key, stored});
  }
  EmbeddedAssetStore store() const { return EmbeddedAssetStore({entries_, {}}); }

 private:
  std::vector<std::pair<std::string, std::vector<unsigned char>>> files_;
  std::vector<EmbeddedAsset> entries_;
};

// Sorted by bytes: "/both.html" comes before "/both/index.html" because "." is 0x2E and "/" is
// 0x2F. The result is built directly in the caller's variable, so the entries stay with the files
// they were made from.
TestStore site() {
  return TestStore({
      {"/assets/index-AbCd1234.js", compress("console.log(1)")},
      {"/assets/my file-00000000.css", compress("body{}")},
      {"/both.html", compress("both page")},
      {"/both/index.html", compress("both folder")},
      {"/docs.html", compress("docs page")},
      {"/guide/index.html", compress("guide page")},
      {"/index.html", compress("<!doctype html><title>start</title>")},
  });
}

TEST(EmbeddedAssets, ResolvesRequestsWithTheFallbacksInOrder) {
  const TestStore files = site();
  const EmbeddedAssetStore store = files.store();
  struct Case {
    std::string request;
    std::string key;
  };
  // The expected order is the exact key, then the path with ".html", then its "/index.html", then
  // the start page. "/both" could match two files and must give "/both.html"; "/guide" has only
  // the folder form.
  const std::vector<Case> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"index.html", "/index.html"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/both", "/both.html"},
      {"/assets/index-AbCd1234.js", "/assets/index-AbCd1234.js"},
      {"/assets/missing-12345678.js", "/index.html"},
      {"/some/route", "/index.html"},
      {"/assets/my%20file-00000000.css", "/assets/my file-00000000.css"},
      {"/assets/my file-00000000.css", "/assets/my file-00000000.css"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto response = store.resolve(c.request);
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->key, c.key);
    EXPECT_EQ(response->is_page, c.key.ends_with(".html"));
    EXPECT_EQ(response->body, *store.get(c.key));
  }
  // The media type must follow the file that was found, not the one asked for: a missing ".js"
  // answered with the start page is HTML.
  const auto missing_script = store.resolve("/assets/missing-12345678.js");
  EXPECT_EQ(missing_script->body, "<!doctype html><title>start</title>");
  EXPECT_EQ(missing_script->media_type, "text/html; charset=utf-8");
  EXPECT_EQ(store.resolve("/assets/index-AbCd1234.js")->media_type,
            "text/javascript; charset=utf-8");
}

TEST(EmbeddedAssets, FailsOnlyWhenTheStartPageIsMissingToo) {
  // Without "/index.html" the last fallback is gone, yet "/docs" must still reach "/docs.html".
  // The error names the path without its leading slash.
  const TestStore files({{"/docs.html", compress("docs")}});
  const EmbeddedAssetStore store = files.store();
  EXPECT_TRUE(store.resolve("/docs").ok());
  const auto missing = store.resolve("/nothing/here");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "asset not found: nothing/here");
}

TEST(EmbeddedAssets, ADamagedStreamCountsAsAbsent) {
  // Half a stream lacks its end, and the other one has a byte left over after its end. Both must
  // count as absent rather than give partial or padded text.
  std::vector<unsigned char> truncated = compress(std::string(10000, 'x') + "tail");
  truncated.resize(truncated.size() / 2);
  std::vector<unsigned char> trailing = compress("whole");
  trailing.push_back(0x42);
  const TestStore files({
      {"/assets/garbage-00000000.js", {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11}},
      {"/assets/trailing-00000000.js", trailing},
      {"/assets/truncated-00000000.js", truncated},
      {"/empty.html", {}},
      {"/index.html", compress("start")},
  });
  // The empty entry is damaged too, since even an empty text compresses to at least one byte.
  const EmbeddedAssetStore store = files.store();
  for (const char* key : {"/assets/garbage-00000000.js", "/assets/trailing-00000000.js",
                          "/assets/truncated-00000000.js", "/empty.html"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(store.get(key).has_value());
    EXPECT_EQ(store.resolve(key)->key, "/index.html");
  }
}

TEST(EmbeddedAssets, DecompressesLargeFilesAcrossManyPieces) {
  // The fixed seed gives the same bytes on each run. Seven letters carry about 2.8 bits each, so
  // the 300000 bytes still need roughly 100 kB compressed.
  std::mt19937 random(7);
  std::string bytes(300000, '\0');
  for (char& c : bytes) c = static_cast<char>(random() % 7 + 'a');
  const TestStore files({{"/big.txt", compress(bytes)}});
  EXPECT_EQ(files.store().get("/big.txt"), bytes);
  // No ".txt" is guessed here, as get takes exact keys only.
  EXPECT_FALSE(files.store().get("/big").has_value());
}

// The table built into the programs from the real front end.

std::string sha256_digest(const std::string& bytes) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length macro counts the closing NUL, so the array holds 44 characters for the 32 hash
  // bytes and one more.
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

TEST(BuiltInAssets, EveryScriptHasExactlyOneDigestAndNothingElseHasOne) {
  // A repeated call returns 1 rather than 0, so only a negative result is a failure.
  ASSERT_GE(sodium_init(), 0);
  const EmbeddedAssetStore store(embedded_asset_table());
  // Counts the scripts by digest of their content. Other files enter with 0, and emplace leaves a
  // count alone that a script with the same bytes has already set.
  std::map<std::string, int> expected;
  std::size_t scripts = 0;
  for (const EmbeddedAsset& entry : store.entries()) {
    auto bytes = store.get(entry.key);
    ASSERT_TRUE(bytes.has_value()) << entry.key;
    const std::string digest = sha256_digest(*bytes);
    if (entry.key.ends_with(".js")) {
      ++scripts;
      ++expected[digest];
    } else {
      expected.emplace(digest, 0);
    }
  }
  EXPECT_GE(scripts, 1u);
  const auto digests = store.digests_for("/index.html");
  EXPECT_EQ(digests.size(), scripts);
  for (std::string_view digest : digests) {
    // 8 characters for the opening quote and "sha256-", 44 of base64 and the closing quote make
    // 53.
    EXPECT_EQ(digest.size(), 53u);
    auto it = expected.find(std::string(digest));
    ASSERT_NE(it, expected.end()) << digest;
    EXPECT_EQ(it->second, 1) << "digest of a script that appears once: " << digest;
    // Using up the count makes a repeated digest meet 0 instead of 1. With as many digests as
    // scripts, each script is then matched exactly once.
    --it->second;
  }
}

TEST(BuiltInAssets, StartPageLoadsTheHashedScriptAndStylesheet) {
  const EmbeddedAssetStore store(embedded_asset_table());
  const auto page = store.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("<title>Doroze</title>"), std::string::npos);
  EXPECT_NE(page->find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page->find("<div id=\"app\"></div>"), std::string::npos);
  // The match refers into the page's text, so the page must stay alive while its groups are read.
  std::smatch script;
  ASSERT_TRUE(std::regex_search(
      *page, script,
      std::regex(R"re(<script type="module"[^>]* src="(/assets/[^"]+-[A-Za-z0-9_-]{8}\.js)")re")));
  std::smatch style;
  ASSERT_TRUE(std::regex_search(
      *page, style,
      std::regex(
          R"re(<link rel="stylesheet"[^>]* href="(/assets/[^"]+-[A-Za-z0-9_-]{8}\.css)")re")));
  EXPECT_TRUE(store.get(script[1].str()).has_value());
  EXPECT_TRUE(store.get(style[1].str()).has_value());
  // Every other file carries a content hash of eight characters after a hyphen.
  for (const EmbeddedAsset& entry : store.entries()) {
    // The start page keeps a fixed name, as requests and the fallback look it up by that key.
    if (entry.key == "/index.html") continue;
    EXPECT_TRUE(std::regex_match(std::string(entry.key),
                                 std::regex(R"(/assets/[^/]+-[A-Za-z0-9_-]{8}\.[a-z0-9]+)")))
        << entry.key;
  }
}

TEST(EmbeddedAssets, APageHandedOverWithItsLoadCarriesThePolicyFirstInItsHead) {
  const std::string policy(content_security_policy());
  // The policy is placed inside a double-quoted attribute, which a double quote of its own would
  // end early.
  ASSERT_EQ(policy.find('"'), std::string::npos);
  const auto page =
      page_with_policy("<!doctype html><html><head><script src=\"/a.js\"></script></head></html>");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(*page,
            "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" "
            "content=\"" +
                policy + "\"><script src=\"/a.js\"></script></head></html>");
  EXPECT_EQ(page_with_policy("<html><body>no head</body></html>").error(), "the page has no head");

  // The start page as built: the policy comes before its script and its stylesheet.
  const auto start =
      page_with_policy(*EmbeddedAssetStore(embedded_asset_table()).get("/index.html"));
  ASSERT_TRUE(start.ok());
  // A policy given in a meta element does not cover what stands before it, hence the check that it
  // precedes the script and the stylesheet.
  const auto meta = start->find("http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(meta, std::string::npos);
  EXPECT_LT(meta, start->find("<script"));
  EXPECT_LT(meta, start->find("<link"));
}

// The start page is known to hold these strings once decompressed, so finding them in a program's
// bytes would mean the page is also stored uncompressed.
TEST(BuiltInAssets, ProgramsCarryNoMarkupInTheClear) {
  for (const char* program : {"doroze", "doroze-testhost"}) {
    std::ifstream in(std::string(DOROZE_BINARY_DIR) + "/" + program, std::ios::binary);
    if (!in) continue;  // not built in this configuration
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string image = bytes.str();
    EXPECT_EQ(image.find("<title>Doroze</title>"), std::string::npos) << program;
    EXPECT_EQ(image.find("<div id=\"app\">"), std::string::npos) << program;
  }
}

}  // namespace
}  // namespace doroze
