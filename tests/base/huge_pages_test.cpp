#include "base/huge_pages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr size_t kHuge = base::kHugePageSize;

// The mapping of this process that starts at `start`, as its end and whether
// its flags carry the huge page advice ("hg"); nothing when none starts there.
struct Mapping {
  uintptr_t end = 0;
  bool huge = false;
};

std::optional<Mapping> mapping_at(uintptr_t start) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  std::optional<Mapping> found;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
      inside = from == start;
      if (inside) found = Mapping{to, false};
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      std::istringstream flags(line.substr(8));
      for (std::string f; flags >> f;) found->huge |= f == "hg";
    }
  }
  return found;
}

bool kernel_has_huge_pages() { return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(); }

// Eight huge pages of fresh anonymous memory from a 2 MiB boundary on.
class HugePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raw_ = mmap(nullptr, 9 * kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(raw_, MAP_FAILED);
    base_ = (reinterpret_cast<uintptr_t>(raw_) + kHuge - 1) & ~uintptr_t(kHuge - 1);
  }
  void TearDown() override { munmap(raw_, 9 * kHuge); }
  uint8_t* at(size_t offset) { return reinterpret_cast<uint8_t*>(base_ + offset); }

  void* raw_ = nullptr;
  uintptr_t base_ = 0;
};

TEST_F(HugePagesTest, BufferWithoutAWholeAlignedStretchIsLeftAlone) {
  EXPECT_FALSE(base::advise_huge_pages(at(0), kHuge - 1));
  EXPECT_FALSE(base::advise_huge_pages(at(4096), kHuge));
  EXPECT_FALSE(base::advise_huge_pages(at(kHuge - 1), kHuge));
  EXPECT_FALSE(base::advise_huge_pages(at(0), 0));
}

TEST_F(HugePagesTest, AdvisesExactlyTheWholeStretchesAndKeepsTheBytes) {
  if (!kernel_has_huge_pages()) GTEST_SKIP() << "no transparent huge pages here";
  // From 4 KiB past one boundary to 4 KiB past the sixth: stretches 1 to 5.
  uint8_t* p = at(4096);
  const size_t bytes = 6 * kHuge;
  for (size_t i = 0; i < bytes; i += 1000) p[i] = static_cast<uint8_t>(i / 1000);
  ASSERT_TRUE(base::advise_huge_pages(p, bytes));
  for (size_t i = 0; i < bytes; i += 1000) ASSERT_EQ(p[i], static_cast<uint8_t>(i / 1000)) << i;
  auto advised = mapping_at(base_ + kHuge);
  ASSERT_TRUE(advised.has_value());
  EXPECT_EQ(advised->end, base_ + 6 * kHuge);
  EXPECT_TRUE(advised->huge);
  auto after = mapping_at(base_ + 6 * kHuge);
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->huge);
}

}  // namespace
