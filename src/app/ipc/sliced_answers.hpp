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
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace doroze {

// From this size an answer is sliced; smaller ones go whole in the reply.
inline constexpr std::size_t kSliceFromBytes = 1024 * 1024;

// How long answers are kept, and by which clock (tests bring their own).
struct SliceKeeping {
  using Clock = std::chrono::steady_clock;
  std::function<Clock::time_point()> now = Clock::now;
  // An answer the page never took whole (it was reloaded meanwhile) is dropped after this long.
  Clock::duration kept_for = std::chrono::seconds(60);
  // While answers are kept, the expired ones are dropped at least this often, so that they go
  // on their own time and not only when a later answer comes.
  Clock::duration sweep_every = std::chrono::seconds(1);
};

// Any thread: answers are kept where the commands end, and slices taken where the page asks.
class SlicedAnswers {
 public:
  explicit SlicedAnswers(SliceKeeping keeping = {});
  ~SlicedAnswers();
  SlicedAnswers(const SlicedAnswers&) = delete;
  SlicedAnswers& operator=(const SlicedAnswers&) = delete;

  // Keeps the envelope's slices after the first, and answers the reply: the header line and
  // the first slice.
  std::string keep(std::string envelope);
  // The reply for an envelope: itself below kSliceFromBytes, else kept and sliced.
  std::string reply(std::string envelope);
  // Slice `index` of answer `id`, given out once; none for an answer unknown, expired or whose
  // slice was taken.
  std::optional<std::string> take(std::string_view id, std::size_t index);
  // How many answers are kept now, and their bytes not yet taken.
  std::size_t kept_count();
  std::size_t kept_bytes();

 private:
  using Clock = SliceKeeping::Clock;
  struct Kept {
    std::vector<std::optional<std::string>> slices;  // the first one is answered at once
    std::size_t left = 0;
    Clock::time_point kept_at;
  };

  // Drops the answers kept for longer than their time; with the mutex held.
  void drop_expired(Clock::time_point now);
  // The sweeper's loop: while answers are kept, drops the expired ones every sweep_every.
  void sweep_until_stopped();

  SliceKeeping keeping_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<std::string, Kept, std::less<>> kept_;
  std::thread sweeper_;  // started with the first kept answer
};

}  // namespace doroze
