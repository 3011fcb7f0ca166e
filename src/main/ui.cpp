#include "main/ui.h"

#include <algorithm>

#include "headless/headless.h"

namespace entry {
namespace {

base::Result<void> run_windowed(const std::vector<std::string>&) {
  return base::fail("the windowed browser is not part of this build yet; run it with --headless");
}

}  // namespace

base::Result<void> ui_thread_main(std::vector<std::string> args) {
  if (args.empty()) return run_windowed(args);
  auto soak_at = std::find(args.begin(), args.end(), "--soak");
  if (soak_at != args.end()) return soak(args, size_t(soak_at - args.begin()));
  if (std::find(args.begin(), args.end(), "--headless") != args.end()) return headless::run(std::move(args));
  return run_windowed(args);
}

}  // namespace entry
