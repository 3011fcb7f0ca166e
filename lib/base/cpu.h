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

// True when the processor runs AVX2 and FMA instructions (asked once).
inline bool have_avx2_fma() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
  }();
  return yes;
#else
  return false;
#endif
}

// True when the processor has the BMI2 bit deposit (pdep) in hardware at a
// few cycles; AMD processors before family 19h run it in microcode, many
// times slower (asked once).
inline bool have_fast_pdep() {
#if defined(__x86_64__)
  static const bool yes = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("bmi2") == 0) return false;
    return __builtin_cpu_is("amd") == 0 || __builtin_cpu_is("amdfam19h") != 0;
  }();
  return yes;
#else
  return false;
#endif
}

}  // namespace base
