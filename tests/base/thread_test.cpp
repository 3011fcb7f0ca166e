#include "base/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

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

TEST(Thread, LongNamesAreCutToFifteenBytesOnACharacterBoundary) {
  std::string name;
  // 14 ASCII bytes then a two-byte character: the cut must not split it.
  auto t = base::spawn_thread("abcdefghijklmn\xC3\xA9xyz", 0, [&] { name = base::current_thread_name(); });
  ASSERT_TRUE(t.has_value());
  t->join();
  EXPECT_EQ(name, "abcdefghijklmn");
}

}  // namespace
