#include "main/ui.h"

#include <algorithm>

#include "headless/headless.h"
#include "platform/window.h"

namespace entry {

namespace {

// The windowed browser; a failure to start is also shown in a message box.
base::Result<void> windowed(const std::vector<std::string>& args) {
  auto result = run_windowed(args);
  if (!result) platform::error_box("Larkspan could not start:\n\n" + result.error());
  return result;
}

}  // namespace

base::Result<void> ui_thread_main(std::vector<std::string> args) {
  if (args.empty()) return windowed(args);
  auto soak_at = std::find(args.begin(), args.end(), "--soak");
  if (soak_at != args.end()) return soak(args, size_t(soak_at - args.begin()));
  if (std::find(args.begin(), args.end(), "--headless") != args.end()) return headless::run(std::move(args));
  return windowed(args);
}

}  // namespace entry
