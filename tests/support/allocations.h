// Allocations filled with garbage for the tests that must never see memory a
// buffer left unwritten, and allocations that fail for those that check what
// a failed one does.
#pragma once

#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>

namespace testsupport {

// While alive, every allocation comes back filled with a non-zero byte
// (glibc's perturbation, as MALLOC_PERTURB_ sets it), so bytes a buffer
// should have written or cleared but left as found show up even where fresh
// pages would be zero.
struct DirtyAllocations {
  explicit DirtyAllocations(int byte = 0x5A) { mallopt(M_PERTURB, byte); }
  ~DirtyAllocations() { mallopt(M_PERTURB, 0); }
  DirtyAllocations(const DirtyAllocations&) = delete;
  DirtyAllocations& operator=(const DirtyAllocations&) = delete;
};

// The process's address space now, in bytes.
inline uint64_t address_space() {
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  unsigned long kib = 0;
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmSize: %lu kB", &kib) == 1) break;
  if (f) std::fclose(f);
  return uint64_t(kib) * 1024;
}

// Caps the address space at what the process holds now and `room` bytes
// more, so that allocations past that fail: for the child of a death test.
inline void cap_address_space(uint64_t room) {
  uint64_t limit = address_space() + room;
  rlimit lim{limit, limit};
  setrlimit(RLIMIT_AS, &lim);
}

}  // namespace testsupport
