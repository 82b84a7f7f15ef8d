/*
 * Drives the event coalescer with made-up times, so no test sleeps. An event on a quiet path is
 * returned by add at once and opens a window; events that follow within it are held until due is
 * called at or after its end, or flush empties everything. The tests cover merging and order, the
 * wake-up time, separate sources and many paths.
 */
#include "app/watch/event_coalescer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace doroze {
namespace {

using namespace std::chrono_literals;
using Clock = EventCoalescer::Clock;

// Writes events as short text, the first two letters of the kind and then the path: a Removed of
// "a" followed by a Created reads "Re:a Cr:a".
std::string text(const std::vector<FileEvent>& events) {
  std::string out;
  for (const auto& e : events) {
    if (!out.empty()) out += ' ';
    out += std::string(enum_name(e.kind)).substr(0, 2) + ":" + e.path;
  }
  return out;
}

FileEvent changed(std::string path) { return {FileEventKind::Changed, std::move(path)}; }
FileEvent created(std::string path) { return {FileEventKind::Created, std::move(path)}; }
FileEvent removed(std::string path) { return {FileEventKind::Removed, std::move(path)}; }

// Each step: an event added (or none) at a time in ms; what goes out then, due windows first.
struct Step {
  int at_ms;
  // Without an event the step just lets time pass and asks what is due.
  std::optional<FileEvent> event;
  std::string out;
};

TEST(EventCoalescer, MergesOnePathsEventsWithinItsWindowAndKeepsTheirOrder) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a lone event goes out at once", {{0, changed("a"), "Ch:a"}, {200, {}, ""}}},
      {"repeats are held and sent once when the window ends",
       {{0, changed("a"), "Ch:a"},
        {10, changed("a"), ""},
        {20, changed("a"), ""},
        {100, {}, "Ch:a"},
        {300, {}, ""}}},
      {"a path that goes on changing is sent once a window",
       {{0, changed("a"), "Ch:a"},
        {50, changed("a"), ""},
        {100, {}, "Ch:a"},
        {150, changed("a"), ""},
        {199, {}, ""},
        {200, {}, "Ch:a"},
        {300, {}, ""},
        {301, changed("a"), "Ch:a"}}},
      {"kinds in turn keep their order, repeats of the last dropped",
       {{0, created("a"), "Cr:a"},
        {10, changed("a"), ""},
        {20, changed("a"), ""},
        {30, removed("a"), ""},
        {40, created("a"), ""},
        {100, {}, "Ch:a Re:a Cr:a"}}},
      {"other paths are not held back",
       {{0, changed("a"), "Ch:a"},
        {10, changed("a"), ""},
        {20, changed("b"), "Ch:b"},
        {100, {}, "Ch:a"}}},
      {"what a window held goes out as it ends, and what follows waits for the next",
       {{0, changed("a"), "Ch:a"},
        {10, removed("a"), ""},
        {150, created("a"), "Re:a"},
        {250, {}, "Cr:a"}}},
  };
  for (const auto& c : cases) {
    EventCoalescer coalescer(100ms);
    const auto start = Clock::now();
    for (const auto& step : c.steps) {
      const auto now = start + std::chrono::milliseconds(step.at_ms);
      // Due windows are emptied before the new event is added, as in a loop that wakes late. Both
      // calls get the same time, and their results are joined in that order.
      auto out = coalescer.due(now);
      if (step.event) {
        auto added = coalescer.add(*step.event, now);
        out.insert(out.end(), added.begin(), added.end());
      }
      EXPECT_EQ(text(out), step.out) << c.name << " at " << step.at_ms << " ms";
    }
  }
}

TEST(EventCoalescer, TellsWhenToWakeOnlyWhileSomethingIsHeldAndFlushesTheRest) {
  EventCoalescer coalescer(100ms);
  const auto start = Clock::now();
  EXPECT_FALSE(coalescer.next_due());
  coalescer.add(changed("a"), start);
  EXPECT_FALSE(coalescer.next_due());
  coalescer.add(changed("a"), start + 10ms);
  coalescer.add(changed("b"), start + 20ms);
  coalescer.add(removed("b"), start + 30ms);
  ASSERT_TRUE(coalescer.next_due());
  // Both paths hold something: the window of "a" ends at 100 ms and that of "b" at 120 ms. The
  // earlier end is the time to wake.
  EXPECT_EQ(*coalescer.next_due(), start + 100ms);
  EXPECT_EQ(text(coalescer.flush()), "Ch:a Re:b");
  EXPECT_FALSE(coalescer.next_due());
}

TEST(EventCoalescer, AWindowOverButNotYetLetGoSendsWhatItHeldFirst) {
  EventCoalescer coalescer(100ms);
  const auto start = Clock::now();
  coalescer.add(changed("a"), start);
  coalescer.add(removed("a"), start + 10ms);
  // Without a call to due, add itself finds the window over at 150 ms and returns the held event
  // before the new one, which is not held back.
  EXPECT_EQ(text(coalescer.add(created("a"), start + 150ms)), "Re:a Cr:a");
}

TEST(EventCoalescer, EachSourceIsMergedOnItsOwn) {
  EventCoalescer coalescer(100ms);
  const auto start = Clock::now();
  // The last argument is the source. The same path from sources 0 and 1 goes out twice, while a
  // repeat from source 0 is held.
  EXPECT_EQ(text(coalescer.add(created("a"), start, 0)), "Cr:a");
  EXPECT_EQ(text(coalescer.add(created("a"), start, 1)), "Cr:a");
  EXPECT_EQ(text(coalescer.add(created("a"), start + 1ms, 0)), "");
}

TEST(EventCoalescer, ManyPathsAtOnceGoOutAtOnceAndAreLetGo) {
  EventCoalescer coalescer(100ms);
  const auto start = Clock::now();
  std::size_t sent = 0;
  for (int i = 0; i < 100000; ++i)
    sent += coalescer.add(created("f" + std::to_string(i)), start).size();
  EXPECT_EQ(sent, 100000u);
  // Nothing was held, so ending the windows sends nothing; the same path a millisecond later
  // counts as new.
  EXPECT_TRUE(coalescer.due(start + 100ms).empty());
  EXPECT_EQ(coalescer.add(created("f1"), start + 101ms).size(), 1u);
}

}  // namespace
}  // namespace doroze
