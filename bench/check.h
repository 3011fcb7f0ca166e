// Result checks for the benchmarks: a benchmark whose output is wrong must not
// report a time, so a failed check prints what differed and ends the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {

// Ends the benchmark program with a non-zero status when `ok` is false.
inline void check(bool ok, std::string_view what) {
  if (ok) return;
  std::fprintf(stderr, "benchmark check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::exit(1);
}

}  // namespace bench
