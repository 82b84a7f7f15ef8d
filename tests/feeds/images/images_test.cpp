#include <fcntl.h>
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <filesystem>

#include "feeds/discover/discover.hpp"
#include "feeds/extract/markdown_text.hpp"
#include "feeds/fixtures/fixture_server.hpp"
#include "feeds/fixtures/growth.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/images/localize.hpp"
#include "feeds/images/picture.hpp"
#include "feeds/images/picture_codec.hpp"
#include "formats/markdown_render.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/program_modules.hpp"

namespace doroze::feeds {
namespace {

using doroze::testing::FixtureWeb;
using doroze::testing::make_picture;
using doroze::testing::TempDir;

// The folder a path is in, made and opened, as the feed code opens the folder it writes into.
UniqueFd opened_folder_of(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  return UniqueFd(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Result<std::filesystem::path> favicon_at(const HttpClient& client, std::string_view url,
                                         const std::filesystem::path& destination) {
  UniqueFd folder = opened_folder_of(destination);
  auto stored = download_file(client, url, folder.get(), destination.filename().string());
  if (!stored) return fail(stored.error());
  return destination;
}

Result<std::filesystem::path> preview_at(const HttpClient& client, std::string_view url,
                                         const std::filesystem::path& destination) {
  UniqueFd folder = opened_folder_of(destination);
  auto stored = download_preview(client, url, folder.get(), destination.filename().string());
  if (!stored) return fail(stored.error());
  return destination;
}

// `images` is the "images" folder of an article folder, left as a write of an article that shows
// each picture once leaves it.
ImageUrlMap localize_into(const HttpClient& client, const std::vector<std::string>& urls,
                          const std::filesystem::path& images) {
  UniqueFd article = opened_folder_of(images);
  LocalizedImages localized = localize_images(client, urls, article.get());
  std::string markdown;
  for (const std::string& url : urls) markdown += "![](" + markdown_destination(url) + ")\n";
  EXPECT_TRUE(keep_shown_pictures(article.get(), rewrite_image_links(markdown, localized.links),
                                  localized.stored)
                  .ok());
  return localized.links;
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A PNG whose header declares 60000×60000 pixels, followed by a few bytes of data.
std::string png_bomb() {
  std::string ihdr = "IHDR" + be32(60000) + be32(60000) + std::string("\x08\x02\x00\x00\x00", 5);
  std::string idat = "IDAT" + std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
  auto chunk = [](const std::string& body) {
    return be32(static_cast<std::uint32_t>(body.size() - 4)) + body + be32(crc32(body));
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk(ihdr) + chunk(idat) + chunk("IEND");
}

Size stored_picture_size(const std::filesystem::path& file) {
  auto bytes = read_regular_file(file);
  if (!bytes.ok()) return {};
  auto picture = decode_picture(*bytes);
  if (!picture.ok()) return {};
  return {picture->width(), picture->height()};
}

TEST(Picture, ComputesTheStoredAndFittedSizes) {
  struct Case {
    Size in;
    Size stored;
    Size favicon;
  };
  const Case cases[] = {
      {{1000, 333}, {799, 266}, {64, 21}},  // the cut height decides
      {{800, 600}, {800, 600}, {64, 48}},   // at most 800 wide: kept
      {{4000, 3000}, {800, 600}, {64, 48}},
      {{16, 16}, {16, 16}, {64, 64}},  // small icons are enlarged
      {{3000, 1}, {800, 1}, {64, 1}},  // at least one pixel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stored_size(c.in.width, c.in.height), c.stored) << c.in.width << "x" << c.in.height;
    EXPECT_EQ(fitted_size(c.in.width, c.in.height, 64, 64), c.favicon) << c.in.width;
  }
}

TEST(Picture, DecodesTheFourFormatsAndRefusesBombsAndBrokenFiles) {
  struct Case {
    std::string name;
    std::string bytes;
    bool decodes;
    bool encodes_as_jpeg;  // after decoding
  };
  const std::string jpeg = make_picture(400, 300, 3, ".jpg");
  const Case cases[] = {
      {"JPEG", jpeg, true, true},
      {"RGB PNG", make_picture(50, 40, 3, ".png"), true, true},
      {"RGBA PNG", make_picture(50, 40, 4, ".png"), true, false},  // alpha cannot be JPEG
      {"grey PNG", make_picture(50, 40, 1, ".png"), true, true},
      {"animated GIF", make_picture(30, 20, 3, ".gif", 4), true, true},
      {"WebP", make_picture(60, 30, 3, ".webp"), true, true},
      {"RGBA WebP", make_picture(60, 30, 4, ".webp"), true, false},
      {"declared 60000x60000", png_bomb(), false, false},
      {"truncated JPEG", jpeg.substr(0, jpeg.size() / 2), true, false},
      {"HTML error page", "<html><body>Not found</body></html>", false, false},
      {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false, false},
      {"empty", "", false, false},
  };
  for (const Case& c : cases) {
    auto picture = decode_picture(c.bytes);
    EXPECT_EQ(picture.ok(), c.decodes) << c.name << ": " << (picture.ok() ? "" : picture.error());
    if (!picture.ok()) continue;
    auto jpeg_bytes = encode_jpeg(*picture, kStoredImageQuality);
    EXPECT_EQ(jpeg_bytes.ok(), c.encodes_as_jpeg) << c.name;
    if (c.name == "animated GIF") {
      EXPECT_EQ(picture->height(), 20) << "one frame";
    }
  }
  EXPECT_NE(decode_picture(png_bomb()).error().find("60000x60000"), std::string::npos);
}

// The worker threads the library would use for a picture, as the chain that stores it (decode,
// resize) leaves it; `none` when the picture carries no hint of its own.
int workers_for_storing(const PictureCodec& codec, const std::string& bytes, int none) {
  auto decoded = codec.decode(bytes, PictureKind::Jpeg);
  if (!decoded.ok()) return -1;
  const Size size = stored_size(codec.width(decoded->get()), codec.height(decoded->get()));
  auto resized = codec.resize(decoded->get(), size.width, size.height);
  if (!resized.ok()) return -1;
  return vips_image_get_concurrency(resized->get(), none);
}

TEST(Picture, ArticleSizedPicturesAreWorkedOnByOneThreadAndPhotographsByTheLibrarysDefault) {
  ASSERT_TRUE(Picture::ensure_library().ok());
  auto codec =
      program_module_table<PictureCodec>(kPictureModuleName, kPictureCodecSymbol, kPictureCodecAbi);
  ASSERT_TRUE(codec.ok()) << codec.error();
  constexpr int kNone = 99;
  EXPECT_EQ(workers_for_storing(**codec, make_picture(1600, 900, 3, ".jpg"), kNone), 1);
  EXPECT_EQ(workers_for_storing(**codec, make_picture(2000, 2000, 3, ".jpg"), kNone), 1);
  EXPECT_EQ(workers_for_storing(**codec, make_picture(2100, 2000, 3, ".jpg"), kNone), kNone);
}

// A progressive JPEG with `extra` more scans (start-of-scan segments of no data) before its end.
std::string with_scans(const std::string& jpeg, std::size_t extra) {
  std::string scan = "\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x10";  // an AC refinement scan
  std::string out = jpeg.substr(0, jpeg.size() - 2);
  out.reserve(jpeg.size() + scan.size() * extra);
  for (std::size_t i = 0; i < extra; ++i) out += scan;
  return out + "\xFF\xD9";
}

// Each scan of a progressive JPEG is a pass over the whole picture: a picture of more scans
// than its limit is refused before it is decoded, in time linear in its bytes.
TEST(Picture, RefusesAJpegOfTooManyScans) {
  const std::string progressive = make_picture(400, 300, 3, ".jpg[interlace]");
  ASSERT_TRUE(decode_picture(progressive).ok());
  auto refused = decode_picture(with_scans(progressive, 20'000));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("The image has too many scans (2")) << refused.error();

  PictureLimits few;
  few.max_jpeg_scans = 2;
  EXPECT_FALSE(decode_picture(progressive, few).ok());

  // Sizes past the processor's caches, so that both runs read from memory alike; four times
  // the scans take about four times as long (sixteen if the work were quadratic).
  const std::string small = with_scans(progressive, 1'000'000);
  const std::string large = with_scans(progressive, 4'000'000);
  const double ratio = doroze::testing::time_ratio([&] { (void)decode_picture(small); },
                                                   [&] { (void)decode_picture(large); }, 5);
  EXPECT_LT(ratio, 8) << "four times the scans took " << ratio << " times as long";
}

TEST(ImageStem, NamesStoredImagesAfterTheLastPathSegment) {
  struct Case {
    std::string_view url;
    std::string_view stem;
  };
  const Case cases[] = {
      {"https://x.example/a/photo.large.jpg", "photo"},
      {"https://x.example/a/", "image"},
      {"https://x.example", "image"},
      {"mailto:someone@x.example", "image"},  // not hierarchical
      {"not a url", "image"},
      {"https://x.example/caf%C3%A9%20au%20lait.png", "caf-C3-A9-20au-20lait"},
      {"https://x.example/--snake_case--.gif?size=2", "snake_case"},
      {"https://x.example/\u00e9t\u00e9\u0661.png", "C3-A9t-C3-A9-D9-A1"},  // encoded by the parser
      {"https://x.example/aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeeeeeeeeffff.jpg",
       "aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeeeeeeee"},
      {"https://x.example/......", "image"},
  };
  for (const Case& c : cases) EXPECT_EQ(image_file_stem(c.url), c.stem) << c.url;
}

TEST(ImageLinks, RewritesEveryOccurrenceOfEachStoredAddress) {
  ImageUrlMap map = {{"https://x.example/a.png", "images/a.thumb.jpg"},
                     {"https://x.example/failed.png", "https://x.example/failed.png"},
                     {"https://x.example/p.jpg?w=1&h=2", "images/p.thumb.jpg"},
                     {"https://x.example/File_(1).jpg", "images/File_-1.thumb.jpg"},
                     {"https://x.example/p.jpg", "images/p-2.thumb.jpg"}};
  // Addresses stand in the Markdown as the converter escapes them; text that only mentions one
  // is no image.
  EXPECT_EQ(rewrite_image_links("![a](https://x.example/a.png) ![b](https://x.example/a.png) "
                                "![c](https://x.example/failed.png) "
                                "![d](https://x.example/p.jpg?w=1\\&h=2) "
                                "![e](https://x.example/File_\\(1\\).jpg) "
                                "![f](https://x.example/p.jpg) see https://x.example/a.png",
                                map),
            "![a](images/a.thumb.jpg) ![b](images/a.thumb.jpg) ![c](https://x.example/failed.png) "
            "![d](images/p.thumb.jpg) ![e](images/File_-1.thumb.jpg) ![f](images/p-2.thumb.jpg) "
            "see https://x.example/a.png");
}

// An image whose address was refused for safety keeps its description and nothing of its
// address; a link to that address stays a link, and brackets escaped in a description or
// balanced around it are no image's.
TEST(RewriteImageLinks, ARefusedImageBecomesItsDescription) {
  const std::string refused = "http://127.0.0.2:81/p.png";
  const ImageUrlMap map = {{refused, std::string(kRefusedImage)},
                           {"https://x.example/a.png", "images/a.thumb.jpg"}};
  struct Case {
    std::string markdown;
    std::string rewritten;
  };
  const Case cases[] = {
      {"![A router](" + refused + ")", "A router"},
      {"Before ![](" + refused + ") after ![](" + refused + ")", "Before  after "},
      {"![An \\[odd\\] one](" + refused + ") ![b](https://x.example/a.png)",
       "An \\[odd\\] one ![b](images/a.thumb.jpg)"},
      {"[![Inside](" + refused + ")](https://x.example/)", "[Inside](https://x.example/)"},
      {"[a link](" + refused + ")", "[a link](" + refused + ")"},
      {"\\![not an image](" + refused + ")", "\\![not an image](" + refused + ")"},
      {"[![a](https://x.example/b.png) text](" + refused + ")",
       "[![a](https://x.example/b.png) text](" + refused + ")"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rewrite_image_links(c.markdown, map), c.rewritten) << c.markdown;
}

// The text a reader sees of rendered HTML: the tags dropped, the entities Markdown writes read,
// white space collapsed.
std::string shown_text(std::string_view html) {
  std::string text;
  for (std::size_t at = 0; at < html.size(); ++at) {
    if (html[at] == '<') {
      at = html.find('>', at);
      if (at == std::string_view::npos) break;
      text += ' ';
      continue;
    }
    text += html[at];
  }
  for (const auto& [entity, c] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at))
      text.replace(at, std::string_view(entity).size(), c);
  }
  std::string collapsed;
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
      continue;
    }
    collapsed += c;
  }
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

// A description that stands in for a refused picture is text wherever it stands: at a line's
// start, in a list item or a quote, beside another description or a word. Drawn by the reader's
// own Markdown rendering it shows as written, opens no block and no span, and is parted from the
// words beside it by one space, and from punctuation by none. The descriptions are written as
// the converter writes them, and one as other Markdown may.
TEST(RewriteImageLinks, ARefusedPicturesDescriptionIsTextSetApartFromItsNeighbours) {
  const std::string refused = "http://127.0.0.2:81/p.png";
  const ImageUrlMap map = {{refused, std::string(kRefusedImage)}};
  const auto picture = [&](std::string_view description) {
    return "![" + std::string(description) + "](" + refused + ")";
  };
  struct Case {
    std::string markdown;
    std::string shown;
    int items = 0;  // list items the Markdown has of its own
  };
  const Case cases[] = {
      {picture("1. Open the settings"), "1. Open the settings"},
      {picture("2) Then the menu"), "2) Then the menu"},
      {picture("- arrow keys move"), "- arrow keys move"},
      {picture("+ the plus button"), "+ the plus button"},
      {picture("---"), "---"},
      {picture("==="), "==="},
      {picture("\\# A heading"), "# A heading"},
      {picture("\\* a star"), "* a star"},
      {picture("\\*bold\\* and \\_under\\_ \\`code\\` \\[link\\]\\(x\\) \\<b\\>"),
       "*bold* and _under_ `code` [link](x) <b>"},
      {picture("*emphasis* and <i>"), "*emphasis* and <i>"},
      {"- " + picture("- arrow keys"), "- arrow keys", 1},
      {"1. " + picture("1. Open"), "1. Open", 1},
      {"> " + picture("- quoted"), "- quoted"},
      {"Text\n" + picture("=== under"), "Text === under"},
      {picture("") + " - after nothing", "- after nothing"},
      {picture("Router picture") + picture("Disk photo"), "Router picture Disk photo"},
      {picture("Acme") + "Corporation", "Acme Corporation"},
      {"The" + picture("Acme"), "The Acme"},
      {"See " + picture("Acme") + ", then " + picture("Disk") + ".", "See Acme, then Disk."},
      {"(" + picture("Acme") + ")", "(Acme)"},
      {"\"" + picture("Acme") + "\"", "\"Acme\""},
      {picture("  spaced  ") + "\nnext", "spaced next"},
  };
  for (const Case& c : cases) {
    const std::string text = rewrite_image_links(c.markdown, map);
    const std::string html = markdown::render_body(text).html;
    EXPECT_EQ(shown_text(html), c.shown) << c.markdown << "\nstored: " << text << "\n" << html;
    for (const char* tag : {"<h", "<hr", "<em", "<strong", "<code", "<a ", "<img", "<i>", "<b>"})
      EXPECT_EQ(html.find(tag), std::string::npos) << tag << " in " << html;
    std::size_t items = 0;
    for (std::size_t at = html.find("<li"); at != std::string::npos; at = html.find("<li", at + 1))
      ++items;
    EXPECT_EQ(items, static_cast<std::size_t>(c.items)) << c.markdown << "\n" << html;
    EXPECT_EQ(text.find(refused), std::string::npos) << text;
  }
  // A line of many refused pictures, with and without descriptions, costs its length.
  const auto line_of = [&](int count) {
    std::string line;
    for (int i = 0; i < count; ++i) line += picture(i % 2 == 0 ? "" : "1. x") + "- ";
    return line;
  };
  const std::string some = line_of(5'000);
  const std::string many = line_of(20'000);
  const double ratio = doroze::testing::time_ratio([&] { (void)rewrite_image_links(some, map); },
                                                   [&] { (void)rewrite_image_links(many, map); });
  EXPECT_LT(ratio, 8) << "four times the pictures took " << ratio << " times as long";
}

// Within an operation, an image whose address names a private host other than the operation's
// is refused unfetched, past the article's share of pictures too; the operation's own host is
// fetched.
// A saved page of thousands of pictures, each at an address of its own, half of them refused
// and half stored: their links are rewritten in one pass over the text, so sixteen times the
// pictures cost about sixteen times as much (not 256; sizes this far apart keep the large
// table's slower memory from reading as growth).
TEST(RewriteImageLinks, ManyAddressesAreRewrittenInOnePass) {
  const auto page_of = [](int count) {
    std::pair<std::string, ImageUrlMap> page;
    for (int i = 0; i < count; ++i) {
      const std::string url = "http://127.0.0.2/p/" + std::to_string(i) + ".jpg";
      page.first += "![Photo " + std::to_string(i) + "](" + url + ")\n\n";
      page.second[url] =
          i % 2 == 0 ? std::string(kRefusedImage) : "images/" + std::to_string(i) + ".thumb.jpg";
    }
    return page;
  };
  const auto [some, some_map] = page_of(1'000);
  const auto [many, many_map] = page_of(16'000);
  const std::string text = rewrite_image_links(many, many_map);
  EXPECT_EQ(text.find("127.0.0.2"), std::string::npos);
  EXPECT_NE(text.find("Photo 0\n\n![Photo 1](images/1.thumb.jpg)"), std::string::npos)
      << text.substr(0, 200);
  const double ratio =
      doroze::testing::time_ratio([&] { (void)rewrite_image_links(some, some_map); },
                                  [&] { (void)rewrite_image_links(many, many_map); });
  EXPECT_LT(ratio, 64) << "sixteen times the pictures took " << ratio << " times as long";
}

TEST(LocalizeImages, RefusesPrivateAddressesOfOtherHosts) {
  FixtureWeb web;
  const std::string jpeg = make_picture(40, 30, 3, ".jpg");
  web.serve("/own.jpg", "image/jpeg", jpeg);
  HttpClientOptions options = web.client_options();
  options.reading.article.max_images = 1;
  const std::string own = "http://127.0.0.1:" + std::to_string(web.http_port()) + "/own.jpg";
  const std::string endpoint = "127.0.0.1:" + std::to_string(web.http_port());
  options.connect_to.insert(options.connect_to.begin(), endpoint + ":" + endpoint);
  const HttpClient client = HttpClient(options).for_operation(own);
  const std::vector<std::string> urls = {
      own,
      "http://127.0.0.2:" + std::to_string(web.http_port()) + "/a.jpg",
      "http://[::ffff:127.0.0.1]:" + std::to_string(web.http_port()) + "/b.jpg",
      "http://LocalHost./c.jpg",
      "http://printer.localhost/d.jpg",
      "http://10.0.0.1/e.jpg",
      "http://site.example/past-the-limit.jpg",
  };
  TempDir dir;
  ImageUrlMap map = localize_into(client, urls, dir.path() / "images");
  EXPECT_EQ(map[urls[0]], "images/own.thumb.jpg");
  for (std::size_t i = 1; i + 1 < urls.size(); ++i) {
    ASSERT_TRUE(map.contains(urls[i])) << urls[i];
    EXPECT_EQ(map[urls[i]], kRefusedImage) << urls[i];
  }
  EXPECT_FALSE(map.contains(urls.back()));
  EXPECT_EQ(web.requests().size(), 1u);
}

// A photo is stored as it is seen: its EXIF orientation applied, before and after a reduction.
TEST(LocalizeImages, StoresPhotosUpright) {
  FixtureWeb web;
  web.serve("/small.jpg", "image/jpeg", doroze::testing::make_oriented_photo(600, 300, 6));
  web.serve("/large.jpg", "image/jpeg", doroze::testing::make_oriented_photo(2000, 1000, 8));
  web.serve("/flipped.jpg", "image/jpeg", doroze::testing::make_oriented_photo(400, 200, 3));
  HttpClient client(web.client_options());
  TempDir dir;
  const std::filesystem::path images = dir.path() / "images";
  const auto map = localize_into(client,
                                 {"http://site.example/small.jpg", "http://site.example/large.jpg",
                                  "http://site.example/flipped.jpg"},
                                 images);
  ASSERT_EQ(map.size(), 3u);
  struct Case {
    const char* file;
    Size size;
    int white_x, white_y;  // where the camera's top (white) half is now
    int black_x, black_y;
  };
  const Case cases[] = {
      // 6: turned a quarter clockwise, the top comes to the right.
      {"small.thumb.jpg", {300, 600}, 290, 300, 10, 300},
      // 8: a quarter anticlockwise (and reduced to 800 wide), the top comes to the left.
      {"large.thumb.jpg", {800, 1600}, 10, 800, 790, 800},
      // 3: half a turn, the top comes to the bottom.
      {"flipped.thumb.jpg", {400, 200}, 200, 190, 200, 10},
  };
  for (const Case& c : cases) {
    const std::filesystem::path file = images / c.file;
    EXPECT_EQ(stored_picture_size(file), c.size) << c.file;
    const std::string bytes = read_regular_file(file).value();
    EXPECT_GT(doroze::testing::grey_at(bytes, c.white_x, c.white_y), 200) << c.file;
    EXPECT_LT(doroze::testing::grey_at(bytes, c.black_x, c.black_y), 50) << c.file;
  }
}

TEST(LocalizeImages, StoresWhatDecodesAndKeepsTheRestRemote) {
  FixtureWeb web;
  const std::string large = make_picture(2400, 1600, 3, ".jpg");
  const std::string jpeg = make_picture(400, 300, 3, ".jpg");
  web.serve("/big/photo.large.jpg", "image/jpeg", large);
  web.serve("/one/cover.png", "image/png", make_picture(100, 50, 3, ".png"));
  web.serve("/two/cover.png", "image/png", make_picture(120, 60, 3, ".png"));
  web.serve("/anim.gif", "image/gif", make_picture(30, 20, 3, ".gif", 3));
  web.serve("/pic.webp", "image/webp", make_picture(900, 300, 3, ".webp"));
  web.serve("/alpha.png", "image/png", make_picture(40, 40, 4, ".png"));
  web.serve("/bomb.png", "image/png", png_bomb());
  web.serve("/cut.jpg", "image/jpeg", jpeg.substr(0, jpeg.size() / 2));
  web.serve("/error.jpg", "text/html", "<h1>Server error</h1>", 500);
  HttpClient client(web.client_options());
  TempDir dir;
  const std::filesystem::path images = dir.path() / "article" / "images";

  const std::string base = "http://site.example";
  const std::vector<std::string> urls = {base + "/big/photo.large.jpg",
                                         base + "/one/cover.png",
                                         base + "/two/cover.png",
                                         base + "/anim.gif",
                                         base + "/pic.webp",
                                         base + "/alpha.png",
                                         base + "/bomb.png",
                                         base + "/cut.jpg",
                                         base + "/error.jpg",
                                         "http://127.0.0.2:9/unreachable.jpg"};
  ImageUrlMap map = localize_into(client, urls, images);

  const ImageUrlMap expected = {{urls[0], "images/photo.thumb.jpg"},
                                {urls[1], "images/cover.thumb.jpg"},
                                {urls[2], "images/cover-2.thumb.jpg"},
                                {urls[3], "images/anim.thumb.jpg"},
                                {urls[4], "images/pic.thumb.jpg"},
                                {urls[5], urls[5]},
                                {urls[6], urls[6]},
                                {urls[7], urls[7]},
                                {urls[8], urls[8]},
                                {urls[9], urls[9]}};
  EXPECT_EQ(map, expected);
  EXPECT_EQ(stored_picture_size(images / "photo.thumb.jpg"), (Size{800, 533}));
  // Two addresses of one name are two files.
  EXPECT_EQ(stored_picture_size(images / "cover.thumb.jpg"), (Size{100, 50}));
  EXPECT_EQ(stored_picture_size(images / "cover-2.thumb.jpg"), (Size{120, 60}));
  EXPECT_EQ(stored_picture_size(images / "pic.thumb.jpg"),
            (Size{798, 266}));  // the cut height decides
  EXPECT_FALSE(std::filesystem::exists(images / "alpha.thumb.jpg"));

  auto manifest = parse_strict(*read_regular_file(images / "manifest.json"));
  ASSERT_TRUE(manifest.ok());
  EXPECT_EQ(manifest->size(), 5u);
  EXPECT_EQ((*manifest)["cover.thumb.jpg"]["original_url"], urls[1]);
  EXPECT_EQ((*manifest)["cover-2.thumb.jpg"]["original_url"], urls[2]);
  EXPECT_EQ((*manifest)["photo.thumb.jpg"]["original_size"], large.size());
  EXPECT_EQ((*manifest)["photo.thumb.jpg"]["compressed_size"],
            std::filesystem::file_size(images / "photo.thumb.jpg"));

  // Every image failing: no folder of pictures.
  const std::filesystem::path none = dir.path() / "none" / "images";
  map = localize_into(client, {urls[5], urls[8]}, none);
  EXPECT_FALSE(std::filesystem::exists(none));
}

// An article stores its first pictures up to its limit and none once its time is spent; the
// others keep their remote addresses. However many images an article shows, the work stays
// that of its limit.
TEST(LocalizeImages, StopsAtTheArticlesShareOfPicturesAndTime) {
  FixtureWeb web;
  const std::string jpeg = make_picture(40, 30, 3, ".jpg");
  std::vector<std::string> urls;
  for (int i = 0; i < 80; ++i) {
    web.serve("/img/" + std::to_string(i) + ".jpg", "image/jpeg", jpeg);
    urls.push_back("http://site.example/img/" + std::to_string(i) + ".jpg");
  }
  HttpClientOptions options = web.client_options();
  options.reading.article.max_images = 5;
  HttpClient client(options);
  TempDir dir;

  ImageUrlMap map = localize_into(client, urls, dir.path() / "a" / "images");
  EXPECT_EQ(map.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(map[urls[i]], "images/" + std::to_string(i) + ".thumb.jpg");
  EXPECT_EQ(web.requests().size(), 5u);
  EXPECT_EQ(rewrite_image_links("![](" + urls[7] + ")", map), "![](" + urls[7] + ")");

  web.forget_requests();
  UniqueFd article = opened_folder_of(dir.path() / "b" / "images");
  map = localize_images(client, urls, article.get(), std::chrono::steady_clock::now()).links;
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(web.requests().empty());

  const std::vector<std::string> some(urls.begin(), urls.begin() + 20);
  const double ratio = doroze::testing::time_ratio(
      [&] { (void)localize_into(client, some, dir.path() / "c" / "images"); },
      [&] { (void)localize_into(client, urls, dir.path() / "d" / "images"); });
  EXPECT_LT(ratio, 8) << "four times the images took " << ratio << " times as long";
}

// An icon file of one image: `image` as given (a PNG), or a bitmap of `bits` bits a pixel
// made here (width × height, each pixel its own shade, the mask clearing the first column).
std::string icon_file(int width, int height, std::string image = {}, int bits = 32) {
  const auto le = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  if (image.empty()) {
    le(image, 40, 4);
    le(image, width, 4);
    le(image, height * 2, 4);
    le(image, 1, 2);
    le(image, bits, 2);
    image.append(24, '\0');
    if (bits == 8) {
      for (int i = 0; i < 256; ++i) le(image, 0x00010203u * (i & 0x3F), 4);
    }
    const std::size_t row = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
      std::string line;
      for (int x = 0; x < width; ++x) {
        if (bits == 32) le(line, 0x00000000u | (x * 8) << 16 | (y * 8) << 8 | 0x40, 4);
        if (bits == 8) line += static_cast<char>(x + y);
      }
      line.resize(row, '\0');
      image += line;
    }
    const std::size_t mask_row = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
      std::string line(mask_row, '\0');
      line[0] = '\x80';
      image += line;
    }
  }
  std::string file;
  le(file, 0, 2);
  le(file, 1, 2);
  le(file, 1, 2);
  file += static_cast<char>(width >= 256 ? 0 : width);
  file += static_cast<char>(height >= 256 ? 0 : height);
  le(file, 0, 2);
  le(file, 1, 2);
  le(file, static_cast<std::uint32_t>(bits), 2);
  le(file, static_cast<std::uint32_t>(image.size()), 4);
  le(file, 22, 4);
  return file + image;
}

// A favicon is stored only when its bytes decode as a picture: icon files by their best image,
// and nothing of an answer that is no picture (which once was written as it came).
TEST(DownloadFavicon, FitsPicturesAndIconFilesAndRefusesWhatIsNoPicture) {
  FixtureWeb web;
  const std::string not_an_icon = std::string("\0\0\1\0\1\0\x10\x10", 8) + std::string(40, '\x01');
  web.serve("/small.png", "image/png", make_picture(16, 16, 4, ".png"));
  web.serve("/wide.jpg", "image/jpeg", make_picture(300, 100, 3, ".jpg"));
  web.serve("/png.ico", "image/x-icon", icon_file(48, 48, make_picture(48, 48, 4, ".png")));
  web.serve("/bitmap.ico", "image/x-icon", icon_file(32, 16));
  web.serve("/palette.ico", "image/vnd.microsoft.icon", icon_file(16, 16, {}, 8));
  web.serve("/favicon.ico", "image/x-icon", not_an_icon);
  web.serve("/page.ico", "text/html", "<html><body>Not found, but with 200</body></html>");
  web.serve("/icon.svg", "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  web.serve("/bomb.png", "image/png", png_bomb());
  web.serve("/missing.png", "text/html", "<p>no</p>", 404);
  HttpClient client(web.client_options());
  TempDir dir;

  struct Stored {
    std::string_view url;
    Size size;
  };
  int n = 0;
  for (const Stored& c : {Stored{"http://site.example/small.png", {64, 64}},
                          Stored{"http://site.example/wide.jpg", {64, 21}},
                          Stored{"http://site.example/png.ico", {64, 64}},
                          Stored{"http://site.example/bitmap.ico", {64, 32}},
                          Stored{"http://site.example/palette.ico", {64, 64}}}) {
    auto stored = favicon_at(client, c.url, dir.path() / std::to_string(++n) / "favicon.png");
    ASSERT_TRUE(stored.ok()) << c.url << ": " << stored.error();
    EXPECT_EQ(stored_picture_size(*stored), c.size) << c.url;
  }

  struct Case {
    std::string_view url;
    std::string_view error_start;
  };
  for (const Case& c :
       {Case{"http://site.example/bomb.png", "Favicon save failed: "},
        Case{"http://site.example/favicon.ico", "Favicon save failed: the answer is no picture"},
        Case{"http://site.example/page.ico", "Favicon save failed: the answer is no picture"},
        Case{"http://site.example/icon.svg", "Favicon save failed: the answer is no picture"},
        Case{"http://site.example/missing.png", "Favicon download failed: HTTP status 404"},
        Case{"http://127.0.0.2:9/x.png", "Favicon download failed: "}}) {
    auto result = favicon_at(client, c.url, dir.path() / "d/favicon.png");
    ASSERT_FALSE(result.ok()) << c.url;
    EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "d/favicon.png"));
}

// The fallback icon of an address is on the server that answered it: same scheme, host and port.
TEST(DownloadFavicon, TheFallbackAddressKeepsThePort) {
  struct Case {
    std::string_view url;
    std::optional<std::string> icon;
  };
  for (const Case& c : {Case{"http://127.0.0.1:8080/feed.xml", "http://127.0.0.1:8080/favicon.ico"},
                        Case{"https://news.example/a/b?c", "https://news.example/favicon.ico"},
                        Case{"https://news.example:443/x", "https://news.example/favicon.ico"},
                        Case{"https://[::1]:8443/x", "https://[::1]:8443/favicon.ico"},
                        Case{"not an address", std::nullopt}}) {
    EXPECT_EQ(default_favicon_url(c.url), c.icon) << c.url;
  }
}

TEST(DownloadPreview, StoresAJpegAtMost800Wide) {
  FixtureWeb web;
  web.serve("/preview.webp", "image/webp", make_picture(1600, 900, 3, ".webp"));
  web.serve("/page.html", "text/html", "<html>not a picture</html>");
  HttpClient client(web.client_options());
  TempDir dir;
  auto stored =
      preview_at(client, "http://site.example/preview.webp", dir.path() / "x/preview.jpg");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored_picture_size(*stored), (Size{800, 450}));
  EXPECT_EQ(read_regular_file(*stored)->substr(0, 3), "\xFF\xD8\xFF");
  auto failed = preview_at(client, "http://site.example/page.html", dir.path() / "y/preview.jpg");
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("Preview decode failed: ")) << failed.error();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "y" / "preview.jpg"));
}

TEST(ImageManifest, WritesEveryNameOnceInTheOrderItWasFirstStored) {
  const StoredImages stored = {
      {"cover.thumb.jpg", {"https://a.example/1/cover.png", 10, 4}},
      {"photo.thumb.jpg", {"https://a.example/p\"q.jpg", 18446744073709551615u, 0}},
      {"cover.thumb.jpg", {"https://a.example/2/cover.png", 30, 6}},
  };
  EXPECT_EQ(image_manifest_text(stored),
            "{\n"
            "  \"cover.thumb.jpg\": {\n"
            "    \"original_url\": \"https://a.example/2/cover.png\",\n"
            "    \"original_size\": 30,\n"
            "    \"compressed_size\": 6\n"
            "  },\n"
            "  \"photo.thumb.jpg\": {\n"
            "    \"original_url\": \"https://a.example/p\\\"q.jpg\",\n"
            "    \"original_size\": 18446744073709551615,\n"
            "    \"compressed_size\": 0\n"
            "  }\n"
            "}");
  EXPECT_EQ(image_manifest_text({}), "{}");
  // The table reads what it writes, the full u64 range included.
  auto entry = read_json_text<ImageManifestEntry>(
      R"({"original_url":"u","original_size":18446744073709551615,"compressed_size":1})");
  ASSERT_TRUE(entry.ok()) << entry.error();
  EXPECT_EQ(entry->original_size, 18446744073709551615u);
  EXPECT_FALSE(read_json_text<ImageManifestEntry>(
                   R"({"original_url":"u","original_size":-1,"compressed_size":1})")
                   .ok());
}

}  // namespace
}  // namespace doroze::feeds
