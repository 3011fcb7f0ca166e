// The UI thread's entry: the soak test, the headless driver or the windowed browser.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace entry {

// The exit status of a run that ended as it should, or the message of a failure.
base::Result<int> ui_thread_main(std::vector<std::string> args);

// The windowed browser: the window, the start tabs (the arguments, else the
// session or a new tab) and the event loop until the window closes.
base::Result<void> run_windowed(const std::vector<std::string>& args);

// Memory over repeated loads: "--soak N URL...", rows of CSV on standard output.
base::Result<void> soak(const std::vector<std::string>& args, size_t soak_index);

}  // namespace entry
