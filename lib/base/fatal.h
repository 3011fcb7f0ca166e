// fatal: stops the program on a broken invariant (message to stderr, exit 101).
#pragma once

#include <string_view>

namespace base {

inline constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal(std::string_view message);

}  // namespace base
