#include "app/ipc/sliced_answers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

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

// A clock that moves only when the test moves it.
struct TestClock {
  std::atomic<std::int64_t> seconds{0};
  SliceKeeping keeping(std::chrono::milliseconds sweep_every) {
    SliceKeeping keeping;
    keeping.now = [this] { return SliceKeeping::Clock::time_point(std::chrono::seconds(seconds)); };
    keeping.sweep_every = sweep_every;
    return keeping;
  }
};

// Waits (in real time) until `done` holds; false after ten seconds.
template <class Done>
bool eventually(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Answers the page never takes are let go when their 60 s are over, though no other answer
// comes and nothing is asked: they would otherwise hold their memory until the next large one.
TEST(SlicedAnswers, UntakenAnswersExpireOnTheirOwnTime) {
  TestClock clock;
  SlicedAnswers answers(clock.keeping(std::chrono::milliseconds(5)));
  const Reply first = read_reply(answers.keep(std::string(3 * 1024 * 1024, 'x')));
  clock.seconds = 30;
  const Reply second = read_reply(answers.keep(std::string(3 * 1024 * 1024, 'y')));
  EXPECT_EQ(answers.kept_count(), 2u);
  EXPECT_GT(answers.kept_bytes(), 4u * 1024 * 1024);

  clock.seconds = 59;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // sweeps that find nothing due
  EXPECT_EQ(answers.kept_count(), 2u);
  clock.seconds = 60;
  EXPECT_TRUE(eventually([&] { return answers.kept_count() == 1; }));
  EXPECT_FALSE(answers.take(first.id, 1).has_value());
  clock.seconds = 90;
  EXPECT_TRUE(eventually([&] { return answers.kept_count() == 0; }));
  EXPECT_EQ(answers.kept_bytes(), 0u);
  EXPECT_FALSE(answers.take(second.id, 1).has_value());
}

// Between two sweeps an expired answer is already gone for the page.
TEST(SlicedAnswers, AnExpiredAnswerGivesNoSliceBeforeItIsSwept) {
  TestClock clock;
  SlicedAnswers answers(clock.keeping(std::chrono::hours(1)));
  const Reply reply = read_reply(answers.keep(std::string(5 * 1024 * 1024, 'x')));
  ASSERT_GE(reply.count, 3u);
  clock.seconds = 59;
  EXPECT_TRUE(answers.take(reply.id, 1).has_value());
  clock.seconds = 60;
  EXPECT_FALSE(answers.take(reply.id, 2).has_value());
  EXPECT_EQ(answers.kept_count(), 0u);
}

}  // namespace
}  // namespace doroze
