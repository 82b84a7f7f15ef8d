#include "support/shared_guarded.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace doroze {
namespace {

using namespace std::chrono_literals;

// Waits until `n` callers queue for the lock.
template <class T>
void wait_for_queue(SharedGuarded<T>& guarded, std::size_t n) {
  while (guarded.waiting() < n) std::this_thread::sleep_for(1ms);
}

TEST(SharedGuarded, ReadersShareTheLock) {
  SharedGuarded<int> value(7);
  auto first = value.read();
  std::atomic<bool> second_read{false};
  std::thread other([&] {
    auto second = value.read();
    second_read = *second == 7;
  });
  other.join();  // would hang if readers excluded each other
  EXPECT_TRUE(second_read);
}

// Callers are served in arrival order: a waiting writer holds back a reader that came after it,
// and the readers queued together behind it enter together once it is done.
TEST(SharedGuarded, ServesWaitersInArrivalOrder) {
  SharedGuarded<std::vector<int>> log;
  std::vector<std::thread> threads;
  {
    auto holder = log.read();
    threads.emplace_back([&] { log.write()->push_back(1); });
    wait_for_queue(log, 1);
    threads.emplace_back([&] {
      auto seen = log.read();
      EXPECT_EQ(*seen, std::vector<int>{1});  // the writer went first
    });
    wait_for_queue(log, 2);
    threads.emplace_back([&] { log.write()->push_back(2); });
    wait_for_queue(log, 3);
    threads.emplace_back([&] { log.write()->push_back(3); });
    wait_for_queue(log, 4);
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(*log.read(), (std::vector<int>{1, 2, 3}));
}

// Readers arriving without pause never shut a writer out, and writers arriving without pause
// never shut a reader out.
TEST(SharedGuarded, NeitherReadersNorWritersStarveTheOtherSide) {
  SharedGuarded<int> value(0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 6; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        auto held = value.read();
        std::this_thread::sleep_for(200us);
      }
    });
  }
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i) ++*value.write();
  });
  writer.join();  // finishes although readers always hold or want the lock
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(*value.read(), 50);

  stop = false;
  std::vector<std::thread> writers;
  for (int i = 0; i < 6; ++i) {
    writers.emplace_back([&] {
      while (!stop) {
        auto held = value.write();
        ++*held;
        std::this_thread::sleep_for(200us);
      }
    });
  }
  std::thread reader([&] {
    for (int i = 0; i < 50; ++i) (void)*value.read();
  });
  reader.join();
  stop = true;
  for (auto& t : writers) t.join();
}

TEST(SharedGuarded, AWriterExcludesEveryoneElse) {
  SharedGuarded<int> value(0);
  std::vector<std::thread> threads;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 200; ++n) {
        if (i % 2 == 0) {
          auto held = value.write();
          if (inside.fetch_add(1) != 0) overlapped = true;
          ++*held;
          inside.fetch_sub(1);
        } else {
          auto held = value.read();
          inside.fetch_add(0);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(*value.read(), 800);
}

}  // namespace
}  // namespace doroze
