// Other programs the installer runs: the desktop's registration tools and the elevation helpers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace install {

enum class Output : bool { Shown = false, Hidden = true };

// Runs `argv[0]`, looked up on PATH, from an argument vector (never through
// a shell) with this process's standard input and, unless hidden, its
// output; waits for it and answers its exit status (128 + the signal for one
// that was killed), or why it could not start.
base::Result<int> run(const std::vector<std::string>& argv, Output output);

// Whether `program` is an executable file in a folder of PATH.
bool on_path(const std::string& program);

// Waits until the process `pid` (any user's) has ended, at most `limit`;
// at once when there is none. A process still running at the limit, and this
// process itself, are failures.
base::Result<void> wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

}  // namespace install
