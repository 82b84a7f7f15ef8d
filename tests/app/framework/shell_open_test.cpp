// The program's shell-open rule on the table of addresses that the page's rule is tested on too.
#include "app/framework/shell_open.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/json.hpp"

namespace doroze {
namespace {

TEST(ShellOpenRule, AgreesWithThePageOnTheSharedTable) {
  std::ifstream in(std::string(DOROZE_SOURCE_DIR) +
                   "/tests/app/framework/shell_open_addresses.json");
  std::stringstream text;
  text << in.rdbuf();
  const Json table = Json::parse(text.str());
  ASSERT_GT(table["cases"].size(), 30u);
  for (const Json& row : table["cases"]) {
    const auto address = row["address"].get<std::string>();
    const auto opened = shell_open_address(address);
    if (row["opens"].is_null()) {
      EXPECT_FALSE(opened) << row["why"] << ": " << address << " opened as " << opened.value_or("");
    } else {
      EXPECT_EQ(opened.value_or("(refused)"), row["opens"].get<std::string>())
          << row["why"] << ": " << address;
    }
  }
}

TEST(ShellOpenRule, RefusesWhatThePageCannotSend) {
  // Bytes that are no UTF-8 text parse as nothing.
  EXPECT_FALSE(shell_open_address("https://\xC3"));
  EXPECT_FALSE(shell_open_address("https://exa\xFFmple.org/"));
}

}  // namespace
}  // namespace doroze
