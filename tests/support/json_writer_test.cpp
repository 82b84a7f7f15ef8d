// A value written straight to text must give the bytes of its tree written by the JSON library.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "support/codec.hpp"

namespace doroze {
namespace {

// Has one member of each scalar shape the comparison needs: text, a floating-point number, and a
// count that may be absent.
struct Leaf {
  std::string text;
  double number = 0;
  std::optional<std::uint32_t> count;
};

// Pairs each JSON field name with its member. A member left out here would be missing from the
// tree and the direct text alike, so the comparisons would still pass without covering it.
constexpr auto describe(Of<Leaf>) {
  return record<Leaf>("Leaf", "test", "", field("text", &Leaf::text),
                      field("number", &Leaf::number), field("count", &Leaf::count));
}

// Nests arrays of records, a map keyed by arbitrary strings, and rows of std::vector<bool>, whose
// elements are proxies and not real bool references.
struct Branch {
  std::vector<Leaf> leaves;
  std::map<std::string, std::vector<std::string>> groups;
  std::vector<std::vector<bool>> grid;
};

constexpr auto describe(Of<Branch>) {
  return record<Branch>("Branch", "test", "", field("leaves", &Branch::leaves),
                        field("groups", &Branch::groups), field("grid", &Branch::grid));
}

// The tree is the reference: value is written directly and through it, indented and compact, and
// the bytes must agree.
template <class T>
void expect_tree_bytes(const T& value) {
  const Json tree = to_json(value);
  EXPECT_EQ(to_pretty(value), to_pretty(tree));
  EXPECT_EQ(to_compact(value), to_compact(tree));
  // An answer's text: the same bytes from a value kept and from one taken apart.
  EXPECT_EQ(compact_text(value).text, to_compact(tree));
  // value is const, so moving it would only give a const rvalue. The copy can really be taken
  // apart, and value stays intact for the caller.
  T taken = value;
  EXPECT_EQ(compact_text(std::move(taken)).text, to_compact(tree));
}

TEST(TextWriter, WritesTheLibrarysBytesForEveryKindOfValue) {
  expect_tree_bytes(
      std::vector<std::string>{"quote \" backslash \\ \b\f\n\r\t \x01\x1f\x7f é \xF0\x9F\x98\x80",
                               // Not UTF-8: repaired the library's way.
                               "bad \xC3\x28 \xFF end \xE2\x82", ""});
  // 1e39 lies beyond float's range, 123456789012345678 is past the integers a double holds
  // exactly, and NaN has no JSON number form.
  expect_tree_bytes(std::vector<double>{0.0, -1.0, 0.8, 1e39, 1e-05, 123456789012345678.0, 2.5e-300,
                                        std::nan("")});
  // 0.8f is not the double 0.8, so widening it before writing could bring out extra digits.
  expect_tree_bytes(std::vector<float>{0.8f, 3.4028234e38f, -0.0f});
  expect_tree_bytes(Branch{});
  // The key needs escaping as much as a value does, and both a group and a grid row are empty
  // inside filled containers.
  expect_tree_bytes(Branch{{{"a", 1.5, 7}}, {{"k\ney \x02", {}}, {"z", {"y"}}}, {{}, {true}}});
  expect_tree_bytes(std::pair{std::string("p"), std::optional<Unit>{}});
}

std::string random_text(std::mt19937& rng) {
  static const char* const kWide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::string text;
  const bool any_bytes = rng() % 4 == 0;
  // Counts pieces, 0 to 11, not bytes: a wide piece adds two to four bytes.
  for (std::uint32_t n = rng() % 12; n > 0; --n) {
    if (any_bytes) {
      text += static_cast<char>(rng() % 256);
    } else if (rng() % 5 == 0) {
      text += kWide[rng() % 3];
    } else {
      text += static_cast<char>(rng() % 128);  // control characters included
    }
  }
  return text;
}

Branch random_branch(std::mt19937& rng) {
  Branch branch;
  for (std::uint32_t n = rng() % 4; n > 0; --n) {
    // Scales a 32-bit integer by a power of two from -40 to 39, which gives fractions as well as
    // large whole numbers.
    Leaf leaf{random_text(rng),
              std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 80) - 40),
              std::nullopt};
    if (rng() % 2 == 0) leaf.count = rng();
    branch.leaves.push_back(std::move(leaf));
  }
  for (std::uint32_t n = rng() % 4; n > 0; --n) {
    // Creates the group even if no string follows, so empty lists occur. A repeated key adds to
    // the group already there.
    auto& group = branch.groups[random_text(rng)];
    for (std::uint32_t m = rng() % 3; m > 0; --m) group.push_back(random_text(rng));
  }
  // Each row is built from a count and a value: 0 to 2 equal bits.
  for (std::uint32_t n = rng() % 3; n > 0; --n) branch.grid.emplace_back(rng() % 3, rng() % 2);
  return branch;
}

// Texts of 64 KiB and more are moved into the answer and written around: with escapes, not UTF-8,
// two of them, and one beside many small values.
TEST(TextWriter, WritesLargeTextsOfAnAnswerAsTheLibraryDoes) {
  const std::string large(100 * 1024, 'x');
  const std::string escaped = large + "\"\n\x01\xC3\xA9";
  const std::string invalid = large + "\xFF";
  expect_tree_bytes(Leaf{large, 1.5, 3});
  expect_tree_bytes(Leaf{escaped, 0, std::nullopt});
  expect_tree_bytes(Leaf{invalid, 0, std::nullopt});
  expect_tree_bytes(std::vector<std::string>{"a", escaped, "b", large, "c"});
  Branch branch;
  // Puts thousands of small values ahead of the large text, so that text has to land at the right
  // place far into the output.
  for (int i = 0; i < 5000; ++i) branch.leaves.push_back({std::to_string(i), i * 0.5, 1});
  branch.leaves.push_back({escaped, 0, std::nullopt});
  branch.groups["g"] = {large};
  expect_tree_bytes(branch);
}

TEST(TextWriter, MatchesTheLibraryOnRandomRecords) {
  // The fixed seed makes a failing record come up again on the next run.
  std::mt19937 rng(20260101);
  for (int i = 0; i < 2000; ++i) expect_tree_bytes(random_branch(rng));
}

}  // namespace
}  // namespace doroze
