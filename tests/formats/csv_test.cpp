#include <gtest/gtest.h>

#include "formats/parsers.hpp"

namespace doroze {
namespace {

using Rows = std::vector<std::vector<std::string>>;

CsvContent csv(std::string_view input, std::string_view path = "data.csv") {
  auto parsed = parse_csv(input, path);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? std::get<CsvContent>(*parsed) : CsvContent{};
}

TEST(CsvParser, ChoosesTheDelimiterSeenMostInTheFirstFiveLines) {
  struct Case {
    std::string_view input;
    std::string_view path;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"a,b;c\n", "x.csv", {"a", "b;c"}},           // one comma, one semicolon: comma
      {"a\tb;c\n", "x.csv", {"a", "b;c"}},          // TAB beats semicolon on a tie
      {"a;b|c\n", "x.csv", {"a", "b|c"}},           // semicolon beats vertical bar on a tie
      {"a|b|c;d\n", "x.csv", {"a", "b", "c;d"}},    // two bars, one semicolon
      {"\"a,b,c\";d;e\n", "x.csv", {"a,b,c;d;e"}},  // quoted commas count; the tie goes to comma
      {"plain\n", "x.csv", {"plain"}},              // none of the four: comma
      {"a;b\n1\n2\n3\n4\nx,y,z,w,v\n", "x.csv", {"a", "b"}},  // the sixth line does not count
      {"a,b,c\td\n", "x.tsv", {"a,b,c", "d"}},                // .tsv always splits at TAB
      {"a,b,c\td\n", "x.TSV", {"a", "b", "c\td"}},            // but only when written in lower case
  };
  for (const Case& c : cases) EXPECT_EQ(csv(c.input, c.path).headers, c.headers) << c.input;
}

TEST(CsvParser, ReadsQuotedAndRaggedRecordsAsWritten) {
  struct Case {
    std::string_view input;
    std::vector<std::string> headers;
    Rows rows;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"a,b\n", {"a", "b"}, {}},
      {"a,b\r\n1,2\r\n", {"a", "b"}, {{"1", "2"}}},
      {"a,b\r1,2\r", {"a", "b"}, {{"1", "2"}}},
      {"a,b\n1\n1,2,3\n", {"a", "b"}, {{"1"}, {"1", "2", "3"}}},
      {"a\n\n\n1\n", {"a"}, {{"1"}}},
      {"a\n   \n", {"a"}, {{"   "}}},
      {"h\n\"x, \"\"y\"\"\nz\"\n", {"h"}, {{"x, \"y\"\nz"}}},
      {"h,i\n\"ab\"cd,e\"f\n", {"h", "i"}, {{"abcd", "e\"f"}}},
      {"h\n\"open to the end\n", {"h"}, {{"open to the end\n"}}},
      {"h,i\n1,\n,\n", {"h", "i"}, {{"1", ""}, {"", ""}}},
      {" a , b \n", {" a ", " b "}, {}},
      {"\xEF\xBB\xBFname,age\n", {"name", "age"}, {}},
      {"h\n\"\"\n", {"h"}, {{""}}},
  };
  for (const Case& c : cases) {
    const CsvContent got = csv(c.input);
    EXPECT_EQ(got.headers, c.headers) << c.input;
    EXPECT_EQ(got.rows, c.rows) << c.input;
    EXPECT_EQ(got.row_count, c.rows.size());
    EXPECT_EQ(got.column_count, c.headers.size());
  }
}

TEST(CsvParser, KeepsTheFirst5000RowsAndStopsReading) {
  std::string input = "n,sq\n";
  for (int i = 0; i < 6000; ++i) input += std::to_string(i) + "," + std::to_string(i * i) + "\n";
  const CsvContent got = csv(input);
  EXPECT_EQ(got.row_count, 5000u);
  ASSERT_EQ(got.rows.size(), 5000u);
  EXPECT_EQ(got.rows.back(), (std::vector<std::string>{"4999", "24990001"}));
  EXPECT_EQ(got.column_count, 2u);
}

TEST(CsvParser, FailsOnInvalidUtf8WithTheDecodersDescription) {
  const auto parsed = parse_csv("a,b\n\xC3(\n", "x.csv");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "encoding error: invalid utf-8 sequence of 1 bytes from index 4");
}

}  // namespace
}  // namespace doroze
