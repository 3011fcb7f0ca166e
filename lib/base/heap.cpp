#include "base/heap.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>

#include "base/huge_pages.h"

namespace base {
namespace {

// glibc's malloc keeps a size word before each block, so a block asked for
// `n` bytes takes n + 8 of the heap, rounded up to 16; blocks taken from the
// top of the heap follow each other without a gap.
constexpr size_t kSizeWord = sizeof(size_t);

// Past the heap's end before the boundary the room starts on, so that the
// block up to it is larger than the free top and makes the heap grow.
constexpr uintptr_t kSlack = uintptr_t(64) << 10;

uintptr_t heap_end() { return reinterpret_cast<uintptr_t>(::sbrk(0)); }

uintptr_t huge_boundary_after(uintptr_t p) { return (p + kHugePageSize - 1) & ~uintptr_t(kHugePageSize - 1); }

// Grows the heap by `room` beyond its free top at once, the free top up to
// the first 2 MiB boundary past the heap's end taken by a block kept for
// good, then leaves it to grow by `pad`; gives that boundary, or 0 when the
// heap could not grow in place.
uintptr_t grow_from_boundary(size_t room, size_t pad) {
  // mallopt first merges the heap's small free blocks, so the free top that
  // mallinfo2 reports is where the next large block starts.
  ::mallopt(M_TOP_PAD, static_cast<int>(room));
  const uintptr_t end_before = heap_end();
  const uintptr_t top = end_before - ::mallinfo2().keepcost;
  const uintptr_t boundary = huge_boundary_after(end_before + kSlack);
  void* filler = std::malloc(boundary - top - kSizeWord);
  ::mallopt(M_TOP_PAD, static_cast<int>(pad));
  if (filler && heap_end() >= boundary + room) return boundary;
  std::free(filler);
  return 0;
}

}  // namespace

HeapRoom plan_heap(const HeapPlan& plan) {
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(plan.mmap_threshold));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(plan.huge_room + plan.pad));
  const uintptr_t boundary = grow_from_boundary(plan.huge_room, plan.pad);
  if (boundary == 0) return {};
  HeapRoom room{boundary, heap_end() & ~uintptr_t(kHugePageSize - 1)};
  if (!advise_huge_pages(reinterpret_cast<void*>(room.begin), room.end - room.begin)) return {};
  return room;
}

}  // namespace base
