#include "main/first_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "install/install.h"
#include "settings/profile.h"

namespace entry {
namespace {

constexpr std::string_view kMarkerText = "0.1.0";

bool runs_installed(const std::string& exe) {
  for (install::Scope scope : {install::Scope::User, install::Scope::AllUsers}) {
    auto paths = install::InstallPaths::create(scope);
    if (!paths) continue;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::weakly_canonical(paths->program_dir, ec);
    if (install::is_inside_dir(exe, ec ? paths->program_dir : folder.string())) return true;
  }
  return false;
}

// Writes the marker in one write; false when it cannot be made.
bool write_marker(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, kMarkerText.data(), kMarkerText.size()) == ssize_t(kMarkerText.size());
  return ::close(fd) == 0 && ok;
}

}  // namespace

std::optional<int> first_run_offer() {
  if (std::getenv("LARKSPAN_NO_INSTALL_PROMPT")) return std::nullopt;
  auto exe = install::exe_path();
  if (!exe || runs_installed(*exe)) return std::nullopt;
  auto marker = settings::profile_file(settings::data_dir(), "install-offered");
  struct stat st {};
  if (!marker || ::lstat(marker->c_str(), &st) == 0 || !write_marker(*marker)) return std::nullopt;
  install::Choice choice = install::ask_install_scope();
  if (choice == install::Choice::Cancel) return std::nullopt;
  install::Scope scope = choice == install::Choice::AllUsers ? install::Scope::AllUsers : install::Scope::User;
  if (install::report_installed({scope, install::Origin::FirstRun}) != 0) return std::nullopt;
  return 0;
}

}  // namespace entry
