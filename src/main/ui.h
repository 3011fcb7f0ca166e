// The UI thread's entry: the soak test, the headless driver or the windowed browser.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace entry {

base::Result<void> ui_thread_main(std::vector<std::string> args);

// Memory over repeated loads: "--soak N URL...", rows of CSV on standard output.
base::Result<void> soak(const std::vector<std::string>& args, size_t soak_index);

}  // namespace entry
