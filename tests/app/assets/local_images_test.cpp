#include "app/assets/local_images.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// What a document beside its pictures can point at, as an attacker would lay it out: each path
// is served only when it is a regular file, reached without a link, whose bytes are a picture.
TEST(LocalImages, ServesOnlyPicturesReachedWithoutALink) {
  testing::TempDir dir;
  const auto secret = dir.write("home/.ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  const auto png = dir.write("home/repo/pics/a b.PNG", kPng);
  dir.write("home/repo/doc.md", "![key](key.png)");
  dir.write("home/repo/notes.png", "# only text");
  dir.write("home/repo/photo.txt", "\xFF\xD8\xFF\xE0 jpeg bytes");
  fs::create_symlink(secret, dir.path() / "home/repo/key.png");
  fs::create_symlink(png, dir.path() / "home/repo/linked.png");
  fs::create_symlink(dir.path() / "home/repo/pics", dir.path() / "home/repo/linked-pics");
  fs::create_symlink(dir.path() / "home", dir.path() / "home-link");
  fs::create_directory(dir.path() / "home/repo/folder.png");
  ASSERT_EQ(::mkfifo((dir.path() / "home/repo/pipe.jpg").c_str(), 0600), 0);
  const std::string repo = (dir.path() / "home/repo").string();

  struct Case {
    std::string path;
    std::string_view type;  // empty: refused
  } cases[] = {
      {png.string(), "image/png"},
      {repo + "/pics/../pics/a b.PNG", "image/png"},  // ".." between plain folders
      {repo + "/photo.txt", "image/jpeg"},            // the bytes decide, not the name
      {repo + "/key.png", ""},                        // a link to a private file
      {repo + "/linked.png", ""},                     // a link even to a real picture
      {repo + "/linked-pics/a b.PNG", ""},            // a linked folder on the way
      {dir.path().string() + "/home-link/repo/pics/a b.PNG", ""},
      {repo + "/../.ssh/id_rsa", ""},  // a private file reached by ".."
      {repo + "/notes.png", ""},       // text named as a picture
      {repo + "/folder.png", ""},
      {repo + "/pipe.jpg", ""},
      {repo + "/missing.webp", ""},
      {"relative.png", ""},
      {std::string(png.string()) + std::string("\0.png", 5), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto served = read_local_image(c.path);
    if (c.type.empty()) {
      EXPECT_FALSE(served);
      continue;
    }
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->media_type, c.type);
    EXPECT_EQ(served->body, testing::read_file(fs::path(c.path).lexically_normal()));
  }
  EXPECT_NE(read_local_image(repo + "/key.png").error().find("symbolic link"), std::string::npos);
}

// A picture past the budget is refused from its size, before its bytes are read: a sparse 1 GB
// file that begins as a PNG takes no time and no memory.
TEST(LocalImages, RefusesAPictureLargerThanTheBudgetBeforeReadingIt) {
  testing::TempDir dir;
  const auto huge = dir.write("huge.png", kPng);
  fs::resize_file(huge, std::uintmax_t{1} << 30);
  auto refused = read_local_image(huge.string());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("more than the 64 MiB"), std::string::npos) << refused.error();

  const auto small = dir.write("small.png", kPng + std::string(100, 'x'));
  EXPECT_FALSE(read_local_image(small.string(), 115));
  auto within = open_local_image(small.string(), 116);
  ASSERT_TRUE(within) << within.error();
  EXPECT_EQ(within->file.size, 116u);
}

TEST(LocalImages, TellsPicturesByTheirFirstBytes) {
  const auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
  };
  std::string bmp = "BM" + std::string(12, '\0') + bytes({40, 0, 0, 0}) + std::string(8, '\0');
  std::string ico = bytes({0, 0, 1, 0, 1, 0, 16, 16, 0, 0}) + std::string(12, '\0');
  std::string avif = bytes({0, 0, 0, 28}) + "ftypmif1" + std::string(4, '\0') + "mif1avifmiaf";
  struct Case {
    std::string bytes;
    std::string_view type;
  } cases[] = {
      {kPng, "image/png"},
      {"\xFF\xD8\xFF\xDB", "image/jpeg"},
      {"GIF89a\x01\x00", "image/gif"},
      {"GIF87a", "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {bmp, "image/bmp"},
      {ico, "image/x-icon"},
      {avif, "image/avif"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n<!DOCTYPE svg PUBLIC "
       "\"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">\n<svg>",
       "image/svg+xml"},
      // Refused: entities declared, other markup, and text that merely starts like a picture.
      {"<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg>&a;</svg>", ""},
      {"<svgfoo>", ""},
      {"<html><svg></svg></html>", ""},
      {"BMW service notes", ""},
      {"BM" + std::string(12, '\0') + bytes({41, 0, 0, 0}) + std::string(8, '\0'), ""},
      {bytes({0, 0, 1, 0, 0, 0}) + std::string(16, '\0'), ""},  // an icon of no images
      {bytes({0, 0, 0, 20}) + "ftypheic" + std::string(8, '\0'), ""},
      {"RIFF\x10\0\0\0WAVEfmt "s, ""},
      {"\x89PNG", ""},
      {"II*\0"s, ""},
      {"", ""},
      {"-----BEGIN OPENSSH PRIVATE KEY-----", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_image_type(c.bytes), c.type) << c.bytes;
}

}  // namespace
}  // namespace doroze
