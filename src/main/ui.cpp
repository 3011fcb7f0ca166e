#include "main/ui.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "headless/headless.h"
#include "platform/window.h"
#include "settings/profile.h"
#include "settings/profile_lock.h"

namespace entry {

namespace {

// The windowed browser; a failure to start is also shown in a message box.
base::Result<void> windowed(const std::vector<std::string>& args) {
  auto result = run_windowed(args);
  if (!result) platform::error_box("Larkspan could not start:\n\n" + result.error());
  return result;
}

// A run that is not the browser window takes the profile only when no
// browser holds it; otherwise it goes on without one, reading and writing nothing.
std::unique_ptr<settings::ProfileLock> lock_or_leave_profile() {
  auto dir = settings::data_dir();
  if (!dir) return nullptr;
  settings::ProfileClaim claim = settings::claim_profile(*dir, std::nullopt);
  if (claim.kind == settings::ProfileClaim::Kind::Owner) return std::move(claim.lock);
  std::fprintf(stderr, "larkspan: %s; this run keeps no profile data\n", claim.message.c_str());
  settings::disable_profile();
  return nullptr;
}

}  // namespace

base::Result<int> ui_thread_main(std::vector<std::string> args) {
  auto done = [](base::Result<void> r) -> base::Result<int> {
    if (!r) return base::fail(r.error());
    return 0;
  };
  // "--help" first, or right after "--headless"; elsewhere it may be the value of an option.
  if (!args.empty() && (args[0] == "--help" || (args.size() > 1 && args[0] == "--headless" && args[1] == "--help"))) {
    std::fwrite(headless::usage().data(), 1, headless::usage().size(), stdout);
    return 0;
  }
  auto soak_at = std::find(args.begin(), args.end(), "--soak");
  bool headless = std::find(args.begin(), args.end(), "--headless") != args.end();
  if (soak_at == args.end() && !headless) return done(windowed(args));
  auto lock = lock_or_leave_profile();
  if (soak_at != args.end()) return done(soak(args, size_t(soak_at - args.begin())));
  return headless::run(std::move(args));
}

}  // namespace entry
