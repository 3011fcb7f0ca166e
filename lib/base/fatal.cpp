#include "base/fatal.h"

#include <cstdio>
#include <string>
#include <cstdlib>
#include <unistd.h>

namespace base {

void fatal(std::string_view message) {
  // Write in one call so lines from several threads do not interleave.
  std::string line;
  line.reserve(message.size() + 1);
  line.append(message);
  line.push_back('\n');
  std::fflush(stdout);
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(kFatalExitCode);
}

}  // namespace base
