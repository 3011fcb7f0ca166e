// Huge pages for large buffers: a buffer written for the first time faults in
// once per 2 MiB stretch instead of once per 4 KiB page.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace base {

inline constexpr size_t kHugePageSize = size_t(2) << 20;

// Asks the kernel to back the whole aligned 2 MiB stretches of [p, p + bytes)
// with huge pages when they are first touched; pages already touched stay as
// they are. Only advice: the buffer's contents and owner do not change, and
// the bytes around the stretches keep ordinary pages. True when some stretch
// was advised; false for a buffer holding no whole stretch, or where the
// system takes no such advice.
inline bool advise_huge_pages(void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t begin = (start + kHugePageSize - 1) & ~uintptr_t(kHugePageSize - 1);
  const uintptr_t end = (start + bytes) & ~uintptr_t(kHugePageSize - 1);
  if (end <= begin) return false;
  return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) == 0;
#else
  (void)p, (void)bytes;
  return false;
#endif
}

}  // namespace base
