#include "app/assets/local_images.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

TEST(LocalImages, ServesRegularImageFilesOnly) {
  testing::TempDir dir;
  const auto png = dir.write("pics/a b.PNG", "\x89PNG");
  const auto text = dir.write("notes.md", "# secret");
  const auto folder_png = dir.path() / "folder.png";
  std::filesystem::create_directory(folder_png);
  const auto fifo = dir.path() / "pipe.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  auto served = read_local_image(png.string());
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(served->body, "\x89PNG");
  EXPECT_EQ(served->media_type, "image/png");

  for (const auto& refused : {text, folder_png, fifo, dir.path() / "missing.webp",
                              std::filesystem::path("relative.png")}) {
    EXPECT_FALSE(read_local_image(refused.string())) << refused;
  }
  EXPECT_EQ(image_media_type("x.jpeg"), "image/jpeg");
  EXPECT_EQ(image_media_type("x.svg"), "image/svg+xml");
  EXPECT_EQ(image_media_type("x.html"), "");
  EXPECT_EQ(image_media_type("png"), "");
}

}  // namespace
}  // namespace doroze
