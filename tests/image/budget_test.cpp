// The budgets pictures and drawing surfaces hold their bytes in: what a
// lease takes, gives back and refuses, alone and from many threads at once.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "image/budget.h"

namespace {

using image::SurfaceBudget;
using image::SurfaceLease;

// One surface resized in steps: each step asks for a size, then the
// budget's other holder (a fixed 300 bytes) and the lease hold what is given.
TEST(SurfaceBudget, ALeaseHoldsTheSizeItIsGivenOrNothing) {
  struct Step {
    uint64_t asked;
    bool granted;
    uint64_t held;  // by the whole budget afterwards
  };
  const Step steps[] = {
      {500, true, 800},   // fits beside the other holder
      {700, true, 1000},  // grows into exactly the room left
      {701, false, 300},  // one byte too many: the lease holds nothing
      {0, true, 300},
      {200, true, 500},
      {100, true, 400},   // smaller gives the difference back
      {2000, false, 300},
  };
  auto budget = std::make_shared<SurfaceBudget>(1000);
  SurfaceLease other(budget);
  ASSERT_TRUE(other.hold(300));
  SurfaceLease lease(budget);
  for (const Step& step : steps) {
    EXPECT_EQ(lease.hold(step.asked), step.granted) << step.asked;
    EXPECT_EQ(lease.bytes(), step.granted ? step.asked : 0) << step.asked;
    EXPECT_EQ(budget->held(), step.held) << step.asked;
  }
}

// The bytes go back once: with the last of the leases that held them, not
// with one moved from, and a lease assigned over gives its own back first.
TEST(SurfaceBudget, BytesGoBackOnceWhenTheirLeaseGoes) {
  auto budget = std::make_shared<SurfaceBudget>(1000);
  {
    SurfaceLease first(budget);
    ASSERT_TRUE(first.hold(400));
    SurfaceLease moved(std::move(first));
    EXPECT_EQ(budget->held(), 400u);
    std::vector<SurfaceLease> many;
    many.push_back(std::move(moved));
    for (int i = 0; i < 16; ++i) many.emplace_back(budget);  // the vector moves them as it grows
    EXPECT_EQ(budget->held(), 400u);
    SurfaceLease second(budget);
    ASSERT_TRUE(second.hold(100));
    many[0] = std::move(second);
    EXPECT_EQ(budget->held(), 100u);
    EXPECT_FALSE(SurfaceLease().hold(1)) << "a lease of no budget holds nothing";
  }
  EXPECT_EQ(budget->held(), 0u);
}

// Threads resizing their surfaces at once never hold more than the budget
// together, and leave nothing held when their leases are gone.
TEST(SurfaceBudget, ThreadsTogetherStayWithinTheBudget) {
  constexpr uint64_t kTotal = 1 << 20;
  auto budget = std::make_shared<SurfaceBudget>(kTotal);
  std::atomic<bool> passed{false};
  std::atomic<uint64_t> granted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(1234 + t);
      std::uniform_int_distribution<uint64_t> size(0, kTotal / 3);
      std::vector<SurfaceLease> leases;
      for (int i = 0; i < 3; ++i) leases.emplace_back(budget);
      for (int i = 0; i < 20000; ++i) {
        SurfaceLease& lease = leases[rng() % leases.size()];
        if (lease.hold(size(rng))) granted.fetch_add(1, std::memory_order_relaxed);
        if (budget->held() > kTotal) passed = true;
        if (i % 1000 == 999) leases[rng() % leases.size()] = SurfaceLease(budget);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(passed.load());
  EXPECT_GT(granted.load(), 0u);
  EXPECT_EQ(budget->held(), 0u);
}

}  // namespace
