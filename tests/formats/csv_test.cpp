#include <gtest/gtest.h>

#include "formats/format_error.hpp"
#include "formats/parsed_content.hpp"
#include "formats/parsers.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"
#include "support/utf8_file.hpp"

namespace doroze {
namespace {

using Rows = std::vector<std::vector<std::string>>;

CsvContent csv(std::string_view input, std::string_view path = "data.csv") {
  auto parsed = parse_csv(input, path);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? std::get<CsvContent>(*parsed) : CsvContent{};
}

Rows rows_of(const CsvContent& content) {
  Rows rows;
  for (const TextList& row : content.rows) rows.push_back(row.to_vector());
  return rows;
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
  for (const Case& c : cases)
    EXPECT_EQ(csv(c.input, c.path).headers.to_vector(), c.headers) << c.input;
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
    EXPECT_EQ(got.headers.to_vector(), c.headers) << c.input;
    EXPECT_EQ(rows_of(got), c.rows) << c.input;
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
  EXPECT_EQ(got.rows.back().to_vector(), (std::vector<std::string>{"4999", "24990001"}));
  EXPECT_EQ(got.column_count, 2u);
}

// Rows are said to be left out only when the file holds more than it answers; the rows of a
// file short enough to count are counted to its end.
TEST(CsvParser, SaysWhetherRowsWereLeftOutAndHowManyTheFileHolds) {
  const auto table = [](int count, std::string_view tail = "") {
    std::string text = "n,sq\n";
    for (int i = 0; i < count; ++i) text += std::to_string(i) + "," + std::to_string(i * i) + "\n";
    return text + std::string(tail);
  };
  std::string long_rows;  // past the length counted to its end
  while (long_rows.size() <= (5u << 20)) long_rows += "\"a row of a long file\",1\n";
  struct Case {
    std::string input;
    bool left_out;
    std::optional<std::uint32_t> file_rows;
  };
  const Case cases[] = {
      {table(4999), false, std::nullopt},
      {table(5000), false, std::nullopt},
      {table(5000, "\r\n\n\r"), false, std::nullopt},  // blank lines make no row
      {table(5001), true, 5001},
      {table(5000, "\"a quoted row,\nof two lines\"\n\nlast"), true, 5002},
      {table(12345), true, 12345},
      {table(5000, long_rows), true, std::nullopt},
  };
  for (const Case& c : cases) {
    const CsvContent got = csv(c.input);
    EXPECT_EQ(got.row_count, std::min<std::size_t>(5000, got.rows.size()));
    EXPECT_EQ(got.rows_left_out, c.left_out) << c.input.size() << " bytes";
    EXPECT_EQ(got.file_row_count, c.file_rows) << c.input.size() << " bytes";
  }
}

TEST(CsvParser, FailsOnInvalidUtf8WithTheDecodersDescription) {
  const auto parsed = parse_csv("a,b\n\xC3(\n", "x.csv");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "encoding error: invalid utf-8 sequence of 1 bytes from index 4");
}

// An answer, or its failure, as text to compare.
std::string answer_text(Result<ParsedContent> parsed) {
  if (!parsed) return "failed: " + parsed.error();
  return to_json(std::move(*parsed)).dump();
}

// As the reader gives it: the whole file checked as UTF-8 first (here by threads on stretches of
// 4 KiB, so characters and faults fall on their boundaries too), then the pieces fed.
std::string answer_in_pieces(std::string_view input, std::string_view path, std::size_t size) {
  {
    const testing::TempDir dir;
    auto file = open_regular_file(dir.write("x.csv", input));
    EXPECT_TRUE(file.ok());
    auto fault = find_utf8_fault_in_file(file->fd.get(), file->size, 4096);
    EXPECT_TRUE(fault.ok());
    if (*fault) return answer_text(encoding_error(describe_utf8_fault(**fault)));
  }
  const auto parse = parse_csv_in_pieces(path);
  for (std::size_t at = 0; at < input.size(); at += size) {
    if (!parse->feed(input.substr(at, size))) break;
  }
  return answer_text(parse->finish());
}

// Fed in pieces of any size, the parse keeps only what it needs and answers as for the whole
// text: rows that end past the start it first tried, delimiters chosen by lines beyond it, and
// faults anywhere in the file.
TEST(CsvParser, InPiecesAnswersAsForTheWholeText) {
  const auto rows = [](int count, std::string_view eol, std::string_view extra = "") {
    std::string text = "id,city,note" + std::string(eol);
    for (int i = 0; i < count; ++i) {
      text += std::to_string(i) + (i % 3 ? ",Z\xC3\xBCrich," : ",\"Paris, France\",");
      text += i % 4 ? "plain" : "\"a \"\"quoted\"\"" + std::string(eol) + "note\"";
      text += eol;
    }
    return text + std::string(extra);
  };
  const std::string many = rows(6000, "\n");
  std::string unquoted;
  for (int i = 0; i < 20000; ++i) unquoted += std::to_string(i) + ",Oslo,plain\n";
  std::string past_counted;
  while (past_counted.size() <= (5u << 20)) past_counted += unquoted;
  struct Case {
    std::string input;
    std::string path = "x.csv";
  };
  const Case cases[] = {
      {""},
      {"a,b\n"},
      {"a,b\r\n1,2\r\n"},
      {"a\n\n\n1\n"},
      {"h\n\"open to the end\n"},
      {"\xEF\xBB\xBFname,age\n1,2\n"},
      {"a;b\n1\n2\n3\n4\nx,y,z,w,v\n"},
      {"a,b,c\td\n", "x.tsv"},
      {"a,b\n\xC3(\n"},
      {many},
      {rows(6000, "\r\n")},
      {rows(6000, "\r")},  // no LF: the delimiter is chosen by the whole text,
      {rows(6000, "\r", std::string(40000, ';'))},  // even by its last bytes
      {rows(5000, "\n")},
      {rows(5001, "\n")},
      {rows(5000, "\n", "\n\r\n")},
      {rows(6000, "\n", past_counted)},  // rows left out of a file too long to count
      {rows(4999, "\n", "last,row,unterminated")},
      {rows(5000, "\n").substr(0, rows(5000, "\n").size() - 1)},
      {rows(4999, "\n", "\"a quote that never closes\n" + unquoted)},
      {rows(4999, "\n", std::string(200000, 'x'))},  // the last row runs to the end
      {std::string(100000, ';') + "\n" + many},      // the lines that choose are long
      {rows(6000, "\n"), "x.tsv"},
      {many + "\xFF"},                            // a fault past every row kept
      {many + "\xE2\x82"},                        // a character the end cuts short
      {many.substr(0, 150000) + "\xC3(" + many},  // a fault among the rows
      {"\xF0\x9F\x98" + many},
  };
  for (const Case& c : cases) {
    const std::string whole = answer_text(parse_csv(c.input, c.path));
    for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{4096},
                                   std::size_t{65543}, std::size_t{1} << 20}) {
      if (size < 4096 && c.input.size() > 300000) continue;
      EXPECT_TRUE(answer_in_pieces(c.input, c.path, size) == whole)
          << c.input.substr(0, 40) << "... (" << c.input.size() << " bytes) in pieces of " << size;
    }
  }
}

}  // namespace
}  // namespace doroze
