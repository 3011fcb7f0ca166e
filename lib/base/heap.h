// Room made at once at the start of the process's malloc heap, backed by huge
// pages: the heap's first growth of a long page faults in once per 2 MiB
// instead of once per 4 KiB page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

// The stretch [begin, end) of the heap that takes huge pages; empty when no
// room could be made.
struct HeapRoom {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  bool empty() const { return end <= begin; }
};

// How the main malloc heap (the brk one, which every thread uses when
// there is one arena) grows.
struct HeapPlan {
  size_t pad = 0;             // made beyond each request that grows the heap
  size_t mmap_threshold = 0;  // blocks this large get a mapping of their own
  size_t huge_room = 0;       // made at once at the start and backed by huge pages
};

// Sets the heap's growth to `plan`, first growing the heap by huge_room of
// free room at its top, advised for huge pages from its first 2 MiB boundary
// on. The rest of the 2 MiB stretch the heap's end lay in is held by a block
// kept for good and never written, so the blocks malloc hands out next start
// on the boundary. A free no longer gives the heap's top back until more than
// huge_room and pad of it lie free: a trimmed top would grow again without
// the advice. The
// room costs address space only until its pages are written. Call once, at
// the start of main, before any other thread runs.
HeapRoom plan_heap(const HeapPlan& plan);

}  // namespace base
