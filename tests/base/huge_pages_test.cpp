#include "base/huge_pages.h"

#include "base/heap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kHuge = base::kHugePageSize;

// A mapping of this process: where it starts and ends and whether its flags
// carry the huge page advice ("hg").
struct Mapping {
  uintptr_t start = 0;
  uintptr_t end = 0;
  bool huge = false;
};

std::vector<Mapping> mappings() {
  std::ifstream smaps("/proc/self/smaps");
  std::vector<Mapping> found;
  std::string line;
  while (std::getline(smaps, line)) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
      found.push_back(Mapping{from, to, false});
    } else if (!found.empty() && line.rfind("VmFlags:", 0) == 0) {
      std::istringstream flags(line.substr(8));
      for (std::string f; flags >> f;) found.back().huge |= f == "hg";
    }
  }
  return found;
}

// The mapping that starts at `start`; nothing when none starts there.
std::optional<Mapping> mapping_at(uintptr_t start) {
  for (const Mapping& m : mappings())
    if (m.start == start) return m;
  return std::nullopt;
}

// The mapping that holds the byte at `p`; nothing when none does.
std::optional<Mapping> mapping_holding(uintptr_t p) {
  for (const Mapping& m : mappings())
    if (m.start <= p && p < m.end) return m;
  return std::nullopt;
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

// The heap's settings change for good, so each case runs in a child process
// of its own, which exits with the first check that failed on stderr.
[[noreturn]] void finish(const std::string& failed) {
  std::fputs(failed.c_str(), stderr);
  std::_Exit(failed.empty() ? 0 : 1);
}

constexpr size_t kRoom = 64 << 20;
constexpr base::HeapPlan kPlan{.pad = 16 << 20, .mmap_threshold = 32 << 20, .huge_room = kRoom};

std::string check_room(const base::HeapRoom& room) {
  if (room.empty()) return "no room was made";
  if (room.begin % kHuge != 0 || room.end % kHuge != 0) return "the room is not whole huge pages";
  if (room.end - room.begin < kRoom - kHuge) return "the room is smaller than asked";
  auto advised = mapping_holding(room.begin);
  if (!advised || advised->start != room.begin || advised->end != room.end || !advised->huge)
    return "the room is not one mapping advised for huge pages";
  return "";
}

// The room starts on a 2 MiB boundary, so the first block made after it
// starts the room and all of its whole 2 MiB stretches can be huge pages.
void next_large_block_starts_the_room() {
  base::HeapRoom room = base::plan_heap(kPlan);
  constexpr size_t kBlock = 8 << 20;
  auto* block = static_cast<char*>(std::malloc(kBlock));
  if (std::string failed = check_room(room); !failed.empty()) finish(failed);
  if (reinterpret_cast<uintptr_t>(block) != room.begin + 2 * sizeof(size_t))
    finish("the block does not start the room");
  std::free(block);
  finish("");
}

// A freed block below the room's size leaves the heap's top where it was, so
// the room keeps its advice for the blocks after it.
void freed_blocks_keep_the_room() {
  base::HeapRoom room = base::plan_heap(kPlan);
  if (std::string failed = check_room(room); !failed.empty()) finish(failed);
  const void* end = sbrk(0);
  for (size_t block : {size_t(24) << 20, size_t(4) << 20, size_t(30) << 20}) {
    std::free(std::malloc(block));
  }
  if (sbrk(0) != end) finish("the heap was trimmed");
  finish(check_room(room));
}

TEST(HugeHeap, NextLargeBlockStartsTheRoom) {
  if (!kernel_has_huge_pages()) GTEST_SKIP() << "no transparent huge pages here";
  EXPECT_EXIT(next_large_block_starts_the_room(), ::testing::ExitedWithCode(0), "^$");
}

TEST(HugeHeap, FreedBlocksKeepTheRoom) {
  if (!kernel_has_huge_pages()) GTEST_SKIP() << "no transparent huge pages here";
  EXPECT_EXIT(freed_blocks_keep_the_room(), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
