#include "base/heap_ahead.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

uintptr_t page() { return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)); }
uintptr_t page_up(uintptr_t a) { return (a + page() - 1) & ~(page() - 1); }

// How many pages of [from, to) are present; page-aligned bounds.
size_t present_pages(uintptr_t from, uintptr_t to) {
  std::vector<unsigned char> flags((to - from) / page());
  if (mincore(reinterpret_cast<void*>(from), to - from, flags.data()) != 0) return SIZE_MAX;
  size_t n = 0;
  for (unsigned char f : flags) n += f & 1;
  return n;
}

uintptr_t end_of(const void* p, size_t bytes) { return page_up(reinterpret_cast<uintptr_t>(p) + bytes); }

// Blocks come from the heap's top, past pages nothing has touched: the heap
// grows far beyond each request and keeps what is freed.
class HeapAhead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 32 << 20);
    started_ = base::start_heap_ahead();
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "malloc is not glibc's heap or the kernel cannot populate";
  }
  static inline bool started_ = false;
};

TEST_F(HeapAhead, SmallBlockMakesItsPagesAndTheStretchAfterItPresent) {
  const size_t bytes = 100 << 10;
  void* block = std::malloc(bytes);
  const uintptr_t from = page_up(reinterpret_cast<uintptr_t>(block));
  const uintptr_t after = end_of(block, bytes);
  // The last page holds the heap's next header.
  ASSERT_EQ(present_pages(from, after - page()), 0u);
  ASSERT_EQ(present_pages(after, after + 32 * page()), 0u);
  base::note_heap_block(block, bytes);
  EXPECT_EQ(present_pages(from, after), (after - from) / page());
  EXPECT_EQ(present_pages(after, after + 32 * page()), 32u);
  std::free(block);
}

TEST_F(HeapAhead, LargeBlockKeepsItsPagesUnlessFilled) {
  const size_t bytes = base::kLargeHeapBlock * 8;
  const size_t stretch = size_t(256) << 10;
  for (bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "filled" : "not filled");
    void* block = std::malloc(bytes);
    // The block's pages past what earlier notes made present.
    const uintptr_t inside = page_up(reinterpret_cast<uintptr_t>(block) + stretch);
    const uintptr_t after = end_of(block, bytes);
    ASSERT_EQ(present_pages(inside, after - page()), 0u);
    if (filled) {
      base::note_filled_heap_block(block, bytes);
    } else {
      base::note_heap_block(block, bytes);
    }
    EXPECT_EQ(present_pages(inside, after - page()), filled ? (after - page() - inside) / page() : 0u);
    EXPECT_EQ(present_pages(after, after + 32 * page()), 32u);
    // Kept until the end, so the next block lies past it.
    (void)block;
  }
}

}  // namespace
