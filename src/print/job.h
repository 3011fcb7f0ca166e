// Printing through the system: a PDF handed to the "lp" command.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace print {

// The argument vector the print command runs with: the job titled with
// `title` (control characters dropped), then the file.
std::vector<std::string> print_command(std::string_view title, const std::string& file);
// Writes `pdf` to a private temporary file and starts lp on it, without a
// shell; the file goes once lp has ended. Fails when lp is not on PATH or
// cannot be started.
base::Result<void> print_with_system(std::span<const uint8_t> pdf, std::string_view title);

}  // namespace print
