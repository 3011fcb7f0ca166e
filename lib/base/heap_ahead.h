// Making the process heap's pages present ahead of its use: the heap grows
// upwards from its top, and each page it reaches for the first time costs a
// page fault. A program that turns this on has the pages past the highest
// block made present a stretch at a time in one call, which costs the kernel
// about half as much per page as a fault each. Allocators note the blocks
// they get from malloc; until a program turns it on a note compares once
// and does nothing. The pages inside a large block are left to its user,
// which may write only part of it (a vector's spare room, an arena's later
// chunks) or make them present itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace base {

namespace detail {
// The end of the heap's pages made present; the largest address while off.
extern std::atomic<uintptr_t> heap_ahead_mark;
void heap_ahead_reach(const void* p, size_t bytes, bool whole);
}  // namespace detail

// Blocks of this size and more are large: the pages inside them are made
// present only when noted as filled.
inline constexpr size_t kLargeHeapBlock = size_t(128) << 10;

// Turns the making ahead on when malloc serves blocks from the heap that
// brk grows (not under a memory checker's allocator, nor on a system
// without the call); true when it is on. Called once, before other threads
// start.
bool start_heap_ahead();

// Notes that malloc gave a block of `bytes` at `p`: when it ends past the
// pages made present, the next stretch after it is made present, and the
// block's own pages unless it is large.
inline void note_heap_block(const void* p, size_t bytes) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
  if (end > detail::heap_ahead_mark.load(std::memory_order_relaxed)) [[unlikely]] {
    detail::heap_ahead_reach(p, bytes, bytes < kLargeHeapBlock);
  }
}

// Like note_heap_block() for a block its user will write whole, large or not.
inline void note_filled_heap_block(const void* p, size_t bytes) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
  if (end > detail::heap_ahead_mark.load(std::memory_order_relaxed)) [[unlikely]] {
    detail::heap_ahead_reach(p, bytes, true);
  }
}

}  // namespace base
