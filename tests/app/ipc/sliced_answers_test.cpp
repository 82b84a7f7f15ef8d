#include "app/ipc/sliced_answers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "helpers/sliced_reply.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

using Reply = testing::SlicedReply;
Reply read_reply(const std::string& reply) { return testing::read_sliced_reply(reply); }

bool is_whole_utf8(std::string_view text) { return is_valid_utf8(text); }

// Joined, the slices are the envelope, each one whole UTF-8 text, whatever the characters that
// fall on their edges: one-byte, two-, three- and four-byte sequences.
TEST(SlicedAnswers, SlicesJoinToTheEnvelopeAndEachEndsBeforeACharacter) {
  for (const std::string unit : {"a", "é", "€", "😀"}) {
    SCOPED_TRACE(unit);
    std::string envelope = R"({"ok":true,"value":")";
    while (envelope.size() < 5 * 1024 * 1024 + 3) envelope += unit;
    envelope += "\"}";
    SlicedAnswers answers;
    const Reply reply = read_reply(answers.keep(envelope));
    ASSERT_GE(reply.count, 3u);
    EXPECT_TRUE(is_whole_utf8(reply.first));
    std::string joined = reply.first;
    for (std::size_t index = 1; index < reply.count; ++index) {
      auto slice = answers.take(reply.id, index);
      ASSERT_TRUE(slice.has_value()) << index;
      EXPECT_TRUE(is_whole_utf8(*slice)) << index;
      joined += *slice;
    }
    EXPECT_EQ(joined, envelope);
  }
}

// A slice is given out once, and only for the answer's own id and an index it has.
TEST(SlicedAnswers, GivesEachSliceOnceAndNothingForAnotherIdOrIndex) {
  SlicedAnswers answers;
  const Reply reply = read_reply(answers.keep(std::string(3 * 1024 * 1024, 'x')));
  const Reply other = read_reply(answers.keep(std::string(3 * 1024 * 1024, 'y')));
  ASSERT_NE(reply.id, other.id);
  EXPECT_FALSE(answers.take(reply.id, 0).has_value()) << "the first slice went with the reply";
  EXPECT_FALSE(answers.take(reply.id, reply.count).has_value());
  EXPECT_FALSE(answers.take("0123456789abcdef0123456789abcdef", 1).has_value());
  EXPECT_EQ(answers.take(other.id, 1)->front(), 'y');
  ASSERT_TRUE(answers.take(reply.id, 1).has_value());
  EXPECT_FALSE(answers.take(reply.id, 1).has_value());
}

}  // namespace
}  // namespace doroze
