#include "base/heap_ahead.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace base {

namespace detail {
std::atomic<uintptr_t> heap_ahead_mark{UINTPTR_MAX};
}  // namespace detail

namespace {

// How far past the highest block the pages are made present: a run ends
// with at most this much made present and never used.
constexpr uintptr_t kStretch = uintptr_t(256) << 10;

uintptr_t page_mask() {
  static const uintptr_t mask = ~(static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1);
  return mask;
}

uintptr_t heap_break() { return reinterpret_cast<uintptr_t>(::sbrk(0)); }

}  // namespace

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)

bool start_heap_ahead() {
  // The blocks of glibc's malloc lie in the bytes it took below the break;
  // a memory checker's malloc takes none there.
  void* probe = std::malloc(64);
  const uintptr_t at = reinterpret_cast<uintptr_t>(probe);
  const uintptr_t top = heap_break();
  const uintptr_t taken = ::mallinfo2().arena;
  std::free(probe);
  if (!probe || at >= top || top - at > taken) return false;
  const uintptr_t from = at & page_mask();
  // The call on the probe's page, present already, tells whether the kernel has it.
  if (::madvise(reinterpret_cast<void*>(from), 1, MADV_POPULATE_WRITE) != 0) return false;
  detail::heap_ahead_mark.store(from, std::memory_order_relaxed);
  return true;
}

void detail::heap_ahead_reach(const void* p, size_t bytes, bool whole) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
  // A large block past the break is mapped on its own. A small one tells
  // that the break could not grow and malloc's heap goes on in mappings
  // (as under some memory tools), which are not made present ahead.
  const uintptr_t top = heap_break() & page_mask();
  if (end > top) {
    if (bytes < kLargeHeapBlock) heap_ahead_mark.store(UINTPTR_MAX, std::memory_order_relaxed);
    return;
  }
  uintptr_t from = heap_ahead_mark.load(std::memory_order_relaxed);
  const uintptr_t to = std::min(((end + ~page_mask()) & page_mask()) + kStretch, top);
  if (to <= from) return;
  // Another thread that moved the mark meanwhile makes its stretch itself.
  if (!heap_ahead_mark.compare_exchange_strong(from, to, std::memory_order_relaxed)) return;
  // A large block's last page holds the heap's next header, present already.
  const uintptr_t start = whole ? from : std::max(from, end & page_mask());
  if (to > start) ::madvise(reinterpret_cast<void*>(start), to - start, MADV_POPULATE_WRITE);
}

#else

bool start_heap_ahead() { return false; }

void detail::heap_ahead_reach(const void*, size_t, bool) {}

#endif

}  // namespace base
