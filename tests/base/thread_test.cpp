#include "base/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(Thread, RunsWithItsNameAndStackSize) {
  std::string name;
  size_t stack = 0;
  auto t = base::spawn_thread("larkspan-net-3", 16 << 20, [&] {
    name = base::current_thread_name();
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(t.has_value()) << t.error();
  t->join();
  EXPECT_EQ(name, "larkspan-net-3");
  EXPECT_GE(stack, size_t(16) << 20);
}

// A join with a deadline returns at the deadline while the thread runs,
// leaving it joinable, and joins it once it has ended.
TEST(Thread, JoinUntilGivesUpAtItsDeadline) {
  using namespace std::chrono;
  std::atomic<bool> release{false};
  auto t = base::spawn_thread("held", 0, [&] {
    while (!release) std::this_thread::sleep_for(milliseconds(1));
  });
  ASSERT_TRUE(t.has_value()) << t.error();
  auto start = steady_clock::now();
  EXPECT_FALSE(t->join_until(start + milliseconds(100)));
  auto took = steady_clock::now() - start;
  EXPECT_GE(took, milliseconds(95));
  EXPECT_LT(took, seconds(5));
  EXPECT_TRUE(t->joinable());
  EXPECT_FALSE(t->join_until(start - seconds(1))) << "a deadline in the past only looks";
  release = true;
  EXPECT_TRUE(t->join_until(steady_clock::now() + seconds(10)));
  EXPECT_FALSE(t->joinable());
  EXPECT_TRUE(t->join_until(steady_clock::now())) << "nothing left to join";
}

TEST(Thread, LongNamesAreCutToFifteenBytesOnACharacterBoundary) {
  std::string name;
  // 14 ASCII bytes then a two-byte character: the cut must not split it.
  auto t = base::spawn_thread("abcdefghijklmn\xC3\xA9xyz", 0, [&] { name = base::current_thread_name(); });
  ASSERT_TRUE(t.has_value());
  t->join();
  EXPECT_EQ(name, "abcdefghijklmn");
}

}  // namespace
