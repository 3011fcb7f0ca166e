// What the processor running the program offers, for code with a vector path.
#pragma once

namespace base {

// True when the processor runs AVX2 instructions (asked once).
inline bool have_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
#else
  return false;
#endif
}

}  // namespace base
