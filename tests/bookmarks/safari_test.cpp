#include "bookmarks/parsers/safari.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "bookmarks/parsers/plist_shape.hpp"
#include "bookmarks/parsers/read.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

plist_t dict(std::initializer_list<std::pair<const char*, plist_t>> items) {
  plist_t d = plist_new_dict();
  for (const auto& [key, value] : items) plist_dict_set_item(d, key, value);
  return d;
}

plist_t array(std::initializer_list<plist_t> items) {
  plist_t a = plist_new_array();
  for (plist_t item : items) plist_array_append_item(a, item);
  return a;
}

plist_t str(const char* text) { return plist_new_string(text); }

plist_t leaf(const char* url, const char* title) {
  plist_t d = dict({{"WebBookmarkType", str("WebBookmarkTypeLeaf")}, {"URLString", str(url)}});
  if (title != nullptr) plist_dict_set_item(d, "URIDictionary", dict({{"title", str(title)}}));
  return d;
}

// The serialised forms of a list built in memory.
std::string as_xml(plist_t root) {
  char* out = nullptr;
  std::uint32_t size = 0;
  plist_to_xml(root, &out, &size);
  std::string text(out, size);
  std::free(out);
  return text;
}

std::string as_binary(plist_t root) {
  char* out = nullptr;
  std::uint32_t size = 0;
  plist_to_bin(root, &out, &size);
  std::string bytes(out, size);
  std::free(out);
  return bytes;
}

TEST(SafariBookmarks, ReadsXmlAndBinaryListsAlike) {
  plist_t root = dict({
      {"WebBookmarkType", str("WebBookmarkTypeList")},
      {"Children",
       array({
           dict({{"WebBookmarkType", str("WebBookmarkTypeList")},
                 {"Title", str("Favourites")},
                 {"Children",
                  array({leaf("https://a.test/", "A"), leaf("https://b.test/", nullptr)})}}),
           dict({{"WebBookmarkType", str("WebBookmarkTypeList")},
                 {"Children",
                  array({dict({{"WebBookmarkType", str("WebBookmarkTypeList")},
                               {"Title", str("Deeper")},
                               {"Children", array({leaf("https://c.test/", "C")})}})})}}),
           dict({{"WebBookmarkType", str("WebBookmarkTypeLeaf")}, {"Title", str("no url")}}),
           dict({{"WebBookmarkType", str("WebBookmarkTypeProxy")},
                 {"Children", array({leaf("https://lost.test/", "lost")})}}),
           dict({{"WebBookmarkType", plist_new_uint(1)}}),
           str("not a dictionary"),
           dict({{"WebBookmarkType", str("WebBookmarkTypeList")},
                 {"Title", str("Children not a list")},
                 {"Children", dict({})}}),
           leaf("https://top.test/", "Top"),
       })},
  });
  const std::string expected =
      R"([{"type":"Folder","name":"Favourites","children":[)"
      R"({"type":"Bookmark","title":"A","url":"https://a.test/","added":null},)"
      R"({"type":"Bookmark","title":"https://b.test/","url":"https://b.test/","added":null}],"count":2},)"
      R"({"type":"Folder","name":"Untitled","children":[{"type":"Folder","name":"Deeper","children":[)"
      R"({"type":"Bookmark","title":"C","url":"https://c.test/","added":null}],"count":1}],"count":1},)"
      R"({"type":"Folder","name":"Children not a list","children":[],"count":0},)"
      R"({"type":"Bookmark","title":"Top","url":"https://top.test/","added":null}])";
  testing::TempDir dir;
  for (const std::string& bytes : {as_xml(root), as_binary(root)}) {
    auto read = read_bookmarks(BrowserKind::Safari, dir.write("Bookmarks.plist", bytes).string());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(to_compact(to_json(*read)), expected);
  }
  plist_free(root);
}

TEST(SafariBookmarks, RootsOfTheWrongShapeFailWithTheirTexts) {
  testing::TempDir dir;
  const std::vector<std::pair<plist_t, std::string>> cases = {
      {array({}), "Safari plist root is not a dictionary"},
      {dict({{"Title", str("x")}}), "No Children key at Safari plist root"},
      {dict({{"Children", dict({})}}), "No Children key at Safari plist root"},
  };
  for (const auto& [root, text] : cases) {
    for (const std::string& bytes : {as_xml(root), as_binary(root)}) {
      auto read = read_safari_bookmarks(dir.write("B.plist", bytes).string());
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), text);
    }
    plist_free(root);
  }
  auto garbage = read_safari_bookmarks(dir.write("B.plist", "SECRET garbage").string());
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error(), "Failed to read Safari plist: the file is not a valid property list");
  auto folder = read_safari_bookmarks(dir.path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to read Safari plist: Is a directory (os error 21)");
  // A property list read as a Chromium file fails in the JSON reader.
  plist_t root = dict({{"Children", array({})}});
  for (const std::string& bytes : {as_xml(root), as_binary(root)}) {
    auto as_chrome = read_bookmarks(BrowserKind::Chrome, dir.write("B.plist", bytes).string());
    ASSERT_FALSE(as_chrome);
    EXPECT_TRUE(as_chrome.error().starts_with("Failed to parse JSON: ") ||
                as_chrome.error().starts_with("Failed to read bookmarks: "))
        << as_chrome.error();
  }
  plist_free(root);
}

TEST(SafariBookmarks, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  testing::TempDir dir;
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>Children</key><array><dict><key>WebBookmarkType</key><string>WebBookmarkTypeList"
      "</string><key>Title</key><string>caf\xe9</string></dict></array></dict></plist>";
  auto read = read_safari_bookmarks(dir.write("B.plist", xml).string());
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].folder()->name, "caf\xEF\xBF\xBD");
}

std::string xml_nested(std::size_t depth) {
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Children</key>";
  for (std::size_t i = 1; i < depth; ++i) text += "<array>";
  text += "<string>x</string>";
  for (std::size_t i = 1; i < depth; ++i) text += "</array>";
  return text + "</dict></plist>";
}

// A root whose Children hold `count` empty values.
std::string xml_of_many_values(std::size_t count) {
  std::string text = "<plist><dict><key>Children</key><array>";
  for (std::size_t i = 0; i < count; ++i) text += "<true/>";
  return text + "</array></dict></plist>";
}

// Ends a binary list's objects with their offset table (four bytes each, references of three)
// and the trailer; the first object is the top.
std::string with_offset_table(std::string bytes, const std::vector<std::uint64_t>& offsets) {
  const std::uint64_t table = bytes.size();
  for (const std::uint64_t offset : offsets) {
    for (int k = 3; k >= 0; --k) bytes.push_back(static_cast<char>(offset >> (8 * k)));
  }
  std::string trailer(32, '\0');
  trailer[6] = 4;
  trailer[7] = 3;
  for (int k = 0; k < 8; ++k) {
    trailer[8 + k] = static_cast<char>(std::uint64_t{offsets.size()} >> (8 * (7 - k)));
    trailer[24 + k] = static_cast<char>(table >> (8 * (7 - k)));
  }
  return bytes + trailer;
}

// A binary list of `count` arrays, each referring `refs` times to the next; the last refers to
// `last_ref` (or to nothing).
std::string binary_chain(std::size_t count, int refs, std::optional<std::size_t> last_ref) {
  std::string bytes = "bplist00";
  std::vector<std::uint64_t> offsets;
  auto put_ref = [&](std::size_t ref) {
    bytes.push_back(static_cast<char>(ref >> 16));
    bytes.push_back(static_cast<char>(ref >> 8));
    bytes.push_back(static_cast<char>(ref));
  };
  for (std::size_t i = 0; i < count; ++i) {
    offsets.push_back(bytes.size());
    if (i + 1 < count) {
      bytes.push_back(static_cast<char>(0xA0 | refs));
      for (int k = 0; k < refs; ++k) put_ref(i + 1);
    } else if (last_ref) {
      bytes.push_back(static_cast<char>(0xA1));
      put_ref(*last_ref);
    } else {
      bytes.push_back(static_cast<char>(0xA0));
    }
  }
  return with_offset_table(std::move(bytes), offsets);
}

// Arrays that each refer twice to the next, `levels` deep, ending in one shared text of
// `text_bytes` bytes: a small file whose built tree holds the text 2^levels times.
std::string binary_shared_text(std::size_t levels, std::size_t text_bytes) {
  std::string bytes = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i < levels; ++i) {
    offsets.push_back(bytes.size());
    bytes.push_back(static_cast<char>(0xA2));
    for (int k = 0; k < 2; ++k) {
      for (int b = 2; b >= 0; --b) bytes.push_back(static_cast<char>((i + 1) >> (8 * b)));
    }
  }
  offsets.push_back(bytes.size());
  bytes.push_back(static_cast<char>(0x5F));
  bytes.push_back(static_cast<char>(0x12));
  for (int b = 3; b >= 0; --b) bytes.push_back(static_cast<char>(text_bytes >> (8 * b)));
  bytes.append(text_bytes, 'x');
  return with_offset_table(std::move(bytes), offsets);
}

// The budget counts bytes, not only values: few values that share one large text are refused
// before the library would build every copy of it.
TEST(SafariBookmarks, SharedTextsBeyondTheByteBudgetAreRefused) {
  // 2^9 copies of 1 MiB: 512 MiB once built, from a file of 1 MiB and 1,023 values.
  auto refused = check_plist_shape(binary_shared_text(9, 1 << 20));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the property list is too large");
  // 2^5 copies (32 MiB) are within it, 2^6 (64 MiB and the values) are not.
  EXPECT_TRUE(check_plist_shape(binary_shared_text(5, 1 << 20)));
  EXPECT_FALSE(check_plist_shape(binary_shared_text(6, 1 << 20)));
}

// A root whose Children refer `refs` times to one leaf with an address of `url_bytes`: the
// library builds the leaf once per reference, and the reader a bookmark for each.
std::string binary_shared_leaf(std::size_t refs, std::size_t url_bytes) {
  std::string bytes = "bplist00";
  std::vector<std::uint64_t> offsets;
  auto put_ref = [&](std::size_t ref) {
    for (int b = 2; b >= 0; --b) bytes.push_back(static_cast<char>(ref >> (8 * b)));
  };
  auto put_ascii = [&](std::string_view text) {
    offsets.push_back(bytes.size());
    if (text.size() < 15) {
      bytes.push_back(static_cast<char>(0x50 | text.size()));
    } else {
      bytes += "\x5F\x12";
      for (int b = 3; b >= 0; --b) bytes.push_back(static_cast<char>(text.size() >> (8 * b)));
    }
    bytes += text;
  };
  offsets.push_back(bytes.size());  // 0: the root {Children: 2}
  bytes.push_back(static_cast<char>(0xD1));
  put_ref(1);
  put_ref(2);
  put_ascii("Children");            // 1
  offsets.push_back(bytes.size());  // 2: the array
  bytes += "\xAF\x12";
  for (int b = 3; b >= 0; --b) bytes.push_back(static_cast<char>(refs >> (8 * b)));
  for (std::size_t k = 0; k < refs; ++k) put_ref(3);
  offsets.push_back(bytes.size());  // 3: the leaf {WebBookmarkType: 6, URLString: 7}
  bytes.push_back(static_cast<char>(0xD2));
  for (const std::size_t ref : {4, 5, 6, 7}) put_ref(ref);
  put_ascii("WebBookmarkType");                                // 4
  put_ascii("URLString");                                      // 5
  put_ascii("WebBookmarkTypeLeaf");                            // 6
  put_ascii("https://a.test/" + std::string(url_bytes, 'x'));  // 7
  return with_offset_table(std::move(bytes), offsets);
}

// One shared leaf counts once per reference: what the file expands to is refused past the
// budget, though the file itself is small.
TEST(SafariBookmarks, ASharedLeafCountsOncePerReference) {
  testing::TempDir dir;
  auto few = read_safari_bookmarks(dir.write("few.plist", binary_shared_leaf(3, 100)).string());
  ASSERT_TRUE(few) << few.error();
  ASSERT_EQ(few->size(), 3u);
  EXPECT_EQ((*few)[2].bookmark()->url, "https://a.test/" + std::string(100, 'x'));

  // 1,500 references to 64 KiB: 94 MiB once expanded, from a file of 70 KiB.
  auto many =
      read_safari_bookmarks(dir.write("many.plist", binary_shared_leaf(1500, 65536)).string());
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error(), "Failed to read Safari plist: the property list is too large");

  // The nodes built count too: 40 bookmarks each holding the address twice are within a
  // budget of 4 MiB in the list's values but not in the tree.
  const auto forty = dir.write("forty.plist", binary_shared_leaf(40, 65536));
  auto built = read_safari_bookmarks(
      forty.string(), {.floor_bytes = std::size_t{4} << 20, .bytes_per_file_byte = 0});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "Failed to read Safari plist: the bookmarks take more than 4 MiB");
}

TEST(SafariBookmarks, HostileNestingIsRefusedBeforeTheLibrarySeesIt) {
  testing::TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"deep xml", xml_nested(100000), "nesting deeper than 128 levels"},
      {"deep binary", binary_chain(100000, 1, std::nullopt), "nesting deeper than 128 levels"},
      {"binary cycle", binary_chain(5, 1, 0), "the property list refers to itself"},
      {"binary self reference", binary_chain(1, 1, 0), "the property list refers to itself"},
      {"shared values expanding", binary_chain(100, 2, std::nullopt),
       "the property list is too large"},
      // Every element becomes a value of the library's, many times the bytes it takes here.
      {"xml of many values", xml_of_many_values(450'000), "the property list is too large"},
      {"entities",
       "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"SECRET\">]><plist><dict/></plist>",
       "the property list declares entities"},
      {"truncated binary", std::string("bplist00\xd1\x01", 10),
       "the file is not a valid property list"},
  };
  for (const Case& c : cases) {
    auto read = read_safari_bookmarks(dir.write("B.plist", c.bytes).string());
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), "Failed to read Safari plist: " + c.error) << c.name;
  }
  // Up to the limit the library gets the file.
  EXPECT_TRUE(check_plist_shape(xml_nested(kMaxPlistNesting)));
  EXPECT_FALSE(check_plist_shape(xml_nested(kMaxPlistNesting + 1)));
  EXPECT_TRUE(check_plist_shape(binary_chain(kMaxPlistNesting, 1, std::nullopt)));
  EXPECT_FALSE(check_plist_shape(binary_chain(kMaxPlistNesting + 1, 1, std::nullopt)));
  EXPECT_TRUE(check_plist_shape(binary_chain(18, 2, std::nullopt)));
  auto at_limit =
      read_safari_bookmarks(dir.write("B.plist", xml_nested(kMaxPlistNesting)).string());
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_TRUE(at_limit->empty());
}

}  // namespace
}  // namespace doroze
