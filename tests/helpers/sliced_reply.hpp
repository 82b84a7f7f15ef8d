#pragma once
// The parts of a sliced answer's reply: "~slices <id> <count>\n" and the first slice.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace doroze::testing {

struct SlicedReply {
  std::string id;
  std::size_t count = 0;
  std::string first;
};

inline SlicedReply read_sliced_reply(const std::string& reply) {
  const std::size_t header_end = reply.find('\n');
  const std::string header = reply.substr(0, header_end);
  EXPECT_TRUE(header.starts_with("~slices ")) << header.substr(0, 80);
  const std::size_t space = header.rfind(' ');
  return {header.substr(8, space - 8), std::stoul(header.substr(space + 1)),
          reply.substr(header_end + 1)};
}

}  // namespace doroze::testing
