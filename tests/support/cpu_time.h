// CPU time spent by this process: bounds on work that a loaded machine does
// not stretch the way it stretches wall time.
#pragma once

#include <time.h>

#include <chrono>

namespace testsupport {

// User and system time of every thread of the process so far.
inline std::chrono::duration<double> process_cpu_time() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::duration<double>(double(t.tv_sec) + double(t.tv_nsec) * 1e-9);
}

}  // namespace testsupport
