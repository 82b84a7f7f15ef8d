/*
 * Checks how Guarded hands out its value: lock gives either a holder or an error, and the way the
 * holder is released decides whether the next caller gets the value or finds the lock poisoned.
 */
#include "support/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace doroze {
namespace {

TEST(Guarded, AHolderThatThrowsPoisonsTheLock) {
  Guarded<int> value(1);
  EXPECT_THROW(
      {
        auto lock = value.lock();
        **lock = 2;
        throw std::runtime_error("body failed");
      },
      std::runtime_error);
  auto again = value.lock();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
}

TEST(Guarded, NormalReleaseDoesNotPoisonEvenDuringAnotherUnwind) {
  Guarded<int> value(0);
  try {
    // The exception is in flight before the lock is taken, so a release that asked only whether
    // some exception is active would poison the lock here.
    struct LocksInDestructor {
      Guarded<int>& v;
      ~LocksInDestructor() {
        // Taken and released while an exception is already in flight: not a failure inside.
        auto lock = v.lock();
        if (lock) **lock = 5;
      }
    } guard{value};
    throw std::runtime_error("elsewhere");
  } catch (const std::exception&) {
  }
  auto lock = value.lock();
  ASSERT_TRUE(lock.ok());
  EXPECT_EQ(**lock, 5);
}

TEST(Guarded, ServesWaitersInArrivalOrder) {
  Guarded<std::vector<int>> log;
  auto first = log.lock();
  ASSERT_TRUE(first.ok());
  std::vector<std::thread> threads;
  // The count includes the holder: with `first` held, thread 0 brings it to 2 and thread 7 to 9,
  // which settles the order of arrival before the release.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&log, i] {
      auto lock = log.lock();
      (*lock)->push_back(i);
    });
    // Each thread must be queued before the next starts.
    while (log.queued() < static_cast<std::uint64_t>(i) + 2) std::this_thread::yield();
  }
  { auto released = std::move(first); }
  for (auto& t : threads) t.join();
  auto lock = log.lock();
  EXPECT_EQ(**lock, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace doroze
