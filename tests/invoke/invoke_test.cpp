#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace doroze {
namespace {

const std::string kInvoke = std::string(DOROZE_BINARY_DIR) + "/doroze-invoke";

TEST(Invoke, AnUnknownCommandPrintsNotFoundAndExitsOne) {
  testing::TempDir home;
  auto r =
      testing::run_command("HOME='" + home.path().string() + "' " + kInvoke + " Open_file '{}'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Command Open_file not found\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace doroze
