// Printing through the system: a PDF handed to the "lp" command.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace print {

// The argument vector the print command runs with: the job titled with
// `title` (control characters dropped), then the file.
std::vector<std::string> print_command(std::string_view title, const std::string& file);
// What became of a job lp was started on: nothing on success, else lp's
// error text (or how it ended when it wrote none).
using PrintDone = std::function<void(base::Result<void>)>;
// Writes `pdf` to a private temporary file and starts lp on it, without a
// shell. Fails when lp is not on PATH or cannot be started; otherwise a
// thread waits for lp to end, removes the file and calls `done` with the
// outcome, on that thread.
base::Result<void> print_with_system(std::span<const uint8_t> pdf, std::string_view title, PrintDone done);

}  // namespace print
