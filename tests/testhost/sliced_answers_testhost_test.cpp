// Large answers over the real test host: a page that joins slices gets them as the window's
// page does, and the joined slices are the window's envelope around the very value a client
// that joins none gets whole.

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "helpers/sliced_reply.hpp"
#include "helpers/temp_dir.hpp"
#include "support/json.hpp"
#include "support/utf8.hpp"
#include "testhost/running_host.hpp"

namespace doroze {
namespace {

class SlicedAnswersOverTheHost : public ::testing::Test {
 protected:
  httplib::Headers joining() const {
    httplib::Headers headers = host_.with_token();
    headers.emplace("X-Doroze-Joins-Slices", "1");
    return headers;
  }
  httplib::Result open(const std::filesystem::path& path, const httplib::Headers& headers) {
    const std::string body = Json{{"path", path.string()}}.dump();
    return client_.Post("/__ipc/open_file", headers, body, "application/json");
  }
  httplib::Result slice(const std::string& id, std::size_t index) {
    const std::string body = Json{{"slice", id}, {"index", index}}.dump();
    return client_.Post("/__slice", host_.with_token(), body, "application/json");
  }

  testing::TempDir home_;
  testing::TempDir documents_;
  testing::RunningHost host_{home_.path()};
  httplib::Client client_ = host_.client();
};

// Characters of one to four bytes fall on the slices' edges; each slice is text of its own.
TEST_F(SlicedAnswersOverTheHost, AJoiningPageGetsTheWindowsSlicesOfTheSameAnswer) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  std::string text;
  while (text.size() < 5 * 1024 * 1024) text += "Line é € 😀 of a long plain text\n";
  const auto file = documents_.write("long.txt", text);

  const auto whole = open(file, host_.with_token());
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200) << whole->body.substr(0, 200);
  EXPECT_EQ(whole->get_header_value("X-Doroze-Reply"), "ok");

  const auto first = open(file, joining());
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  EXPECT_EQ(first->get_header_value("X-Doroze-Reply"), "sliced");
  const testing::SlicedReply sliced = testing::read_sliced_reply(first->body);
  ASSERT_GE(sliced.count, 3u);
  EXPECT_TRUE(is_valid_utf8(sliced.first));
  std::string joined = sliced.first;
  for (std::size_t index = 1; index < sliced.count; ++index) {
    const auto part = slice(sliced.id, index);
    ASSERT_TRUE(part);
    ASSERT_EQ(part->status, 200) << index;
    EXPECT_TRUE(is_valid_utf8(part->body)) << index;
    joined += part->body;
  }
  EXPECT_EQ(joined, R"({"ok":true,"value":)" + whole->body + "}");

  // Each slice is given once, and none for another id, the first index or one past the end.
  struct Refused {
    std::string id;
    std::size_t index;
  };
  for (const Refused& refused :
       {Refused{sliced.id, 1}, Refused{sliced.id, 0}, Refused{sliced.id, sliced.count},
        Refused{"0123456789abcdef0123456789abcdef", 1}}) {
    const auto answer = slice(refused.id, refused.index);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404) << refused.id << " " << refused.index;
    EXPECT_EQ(answer->body, "no such slice");
  }
  const auto garbled =
      client_.Post("/__slice", host_.with_token(), "{\"cmd\":\"open_file\"}", "application/json");
  ASSERT_TRUE(garbled);
  EXPECT_EQ(garbled->status, 404);
}

// A slice's index is a whole number from 0: anything else is refused, and takes no slice (1.7
// is not slice 1, "1" is no number at all).
TEST_F(SlicedAnswersOverTheHost, ASliceIndexThatIsNoWholeNumberIsRefused) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  const auto file = documents_.write("long.txt", std::string(3 * 1024 * 1024, 'x'));
  const auto first = open(file, joining());
  ASSERT_TRUE(first);
  const testing::SlicedReply sliced = testing::read_sliced_reply(first->body);
  ASSERT_GE(sliced.count, 2u);
  for (const char* index : {"1.7", "1.0000001", "0.9", "1e-1", "-1", "\"1\"", "null"}) {
    const std::string body = R"({"slice":")" + sliced.id + R"(","index":)" + index + "}";
    const auto answer = client_.Post("/__slice", host_.with_token(), body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404) << index;
    EXPECT_EQ(answer->body.substr(0, 80), "a slice index is a whole number from 0") << index;
  }
  const auto taken = slice(sliced.id, 1);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 200) << "a refused index took no slice";
}

// Small answers and errors go whole to a joining page too, in the bare front's own form.
TEST_F(SlicedAnswersOverTheHost, SmallAnswersAndErrorsAreNotSliced) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  const auto small = open(documents_.write("short.txt", "a short text\n"), joining());
  ASSERT_TRUE(small);
  EXPECT_EQ(small->get_header_value("X-Doroze-Reply"), "ok");
  EXPECT_EQ(small->status, 200);
  const auto missing = open(documents_.path() / "missing.txt", joining());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->get_header_value("X-Doroze-Reply"), "error");
  EXPECT_EQ(missing->status, 400);
  EXPECT_TRUE(missing->body.starts_with("\"")) << missing->body;
}

}  // namespace
}  // namespace doroze
