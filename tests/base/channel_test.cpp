/*
 * Checks a channel's order of delivery between two threads, its behaviour once closed and its
 * timed wait.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(Channel, DeliversInOrderAcrossThreads) {
  // Unique pointers show that values are moved through, never copied.
  base::Channel<std::unique_ptr<int>> ch;
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) ch.send(std::make_unique<int>(i));
    // Without the close the receiving loop would wait for ever after the last value.
    ch.close();
  });
  std::vector<int> got;
  while (auto v = ch.recv()) got.push_back(**v);
  producer.join();
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[i], i);
}

TEST(Channel, ClosedChannelDrainsThenRefuses) {
  base::Channel<int> ch;
  EXPECT_FALSE(ch.try_recv());
  ch.send(1);
  ch.close();
  EXPECT_FALSE(ch.send(2));
  EXPECT_EQ(ch.recv(), 1);
  EXPECT_EQ(ch.recv(), std::nullopt);
}

TEST(Channel, RecvTimeoutReturnsEmptyAfterWaiting) {
  base::Channel<int> ch;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ch.recv_timeout(std::chrono::milliseconds(20)), std::nullopt);
  // Only the lower bound is tested, so a slow machine cannot fail it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
