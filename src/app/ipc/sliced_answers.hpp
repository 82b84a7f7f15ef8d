#pragma once
// Large answers to the page's calls, handed over in slices. Between the window's process and
// the page, an answer costs a conversion of every byte on each side, so a document of tens of
// megabytes reaches the page a second after it was read. Sliced, its first part arrives at
// once, and the page can draw the start of a long document while the rest follows: the reply
// carries a header line and the first slice,
//
//   "~slices <id> <count>\n" <the envelope's first bytes>
//
// (no JSON text begins with "~"), and the page asks for each further slice in turn with the
// message { slice: "<id>", index: n }; joined, the slices are the envelope's JSON text. Slices
// end before a UTF-8 sequence, so each is text of its own. Every front answers so: the window
// in its script replies, the test host over HTTP for a page that joins slices.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doroze {

// From this size an answer is sliced; smaller ones go whole in the reply.
inline constexpr std::size_t kSliceFromBytes = 1024 * 1024;

// Any thread: answers are kept where the commands end, and slices taken where the page asks.
class SlicedAnswers {
 public:
  // Keeps the envelope's slices after the first, and answers the reply: the header line and
  // the first slice.
  std::string keep(std::string envelope);
  // The reply for an envelope: itself below kSliceFromBytes, else kept and sliced.
  std::string reply(std::string envelope);
  // Slice `index` of answer `id`, given out once; none for an answer unknown or a slice taken.
  std::optional<std::string> take(std::string_view id, std::size_t index);

 private:
  using Clock = std::chrono::steady_clock;
  struct Kept {
    std::vector<std::optional<std::string>> slices;  // the first one is answered at once
    std::size_t left = 0;
    Clock::time_point kept_at;
  };
  std::mutex mutex_;
  std::map<std::string, Kept, std::less<>> kept_;
};

}  // namespace doroze
