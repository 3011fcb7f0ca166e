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

// A figure of the process's /proc status (the line starting `format`,
// whose number is in kB), in bytes.
inline uint64_t status_bytes(const char* format) {
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  unsigned long kib = 0;
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, format, &kib) == 1) break;
  if (f) std::fclose(f);
  return uint64_t(kib) * 1024;
}

// The process's address space now, in bytes.
inline uint64_t address_space() { return status_bytes("VmSize: %lu kB"); }

// The memory the process holds now, and the most it held since the start or
// the last reset_peak_resident, in bytes.
inline uint64_t resident() { return status_bytes("VmRSS: %lu kB"); }
inline uint64_t peak_resident() { return status_bytes("VmHWM: %lu kB"); }

// Starts the peak over from what the process holds now.
inline void reset_peak_resident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f) std::fputs("5", f), std::fclose(f);
}

// Caps the address space at what the process holds now and `room` bytes
// more, so that allocations past that fail: for the child of a death test.
inline void cap_address_space(uint64_t room) {
  uint64_t limit = address_space() + room;
  rlimit lim{limit, limit};
  setrlimit(RLIMIT_AS, &lim);
}

}  // namespace testsupport
