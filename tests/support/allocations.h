// Allocations filled with garbage for the tests that must never see memory a
// buffer left unwritten.
#pragma once

#include <malloc.h>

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

}  // namespace testsupport
