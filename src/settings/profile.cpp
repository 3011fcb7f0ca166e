#include "settings/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/file.h"

namespace settings {
namespace {

std::atomic<bool> profile_disabled{false};

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

struct Folder {
  std::optional<std::string> dir;
  std::optional<std::string> problem;
};

// The profile folder, made with its missing parents (each 0700, as for XDG
// folders); or why there is none.
Folder find_folder() {
  if (profile_disabled) return {};
  std::optional<std::string> named = profile_location();
  if (!named) return {};
  const std::string& dir = *named;
  if (auto made = base::make_private_folders(dir); !made) return {std::nullopt, made.error()};
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {std::nullopt, dir + " is not a folder"};
  // A folder made by an older run with a looser mode is narrowed: it holds cookies and passwords.
  if ((st.st_mode & 0077) != 0) ::chmod(dir.c_str(), 0700);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return {dir, "cannot write to " + dir + ": " + std::strerror(errno)};
  return {dir, std::nullopt};
}

}  // namespace

std::optional<std::string> profile_location() {
  std::string base;
  if (const char* app = env("APPDATA")) {
    base = app;
  } else if (const char* xdg = env("XDG_CONFIG_HOME")) {
    base = xdg;
  } else if (const char* home = env("HOME")) {
    base = std::string(home) + "/.config";
  } else {
    return std::nullopt;
  }
  return base + "/larkspan";
}

std::optional<std::string> data_dir() {
  // A folder that cannot be written is still read: what it holds is shown.
  return find_folder().dir;
}

std::optional<std::string> profile_problem() {
  Folder f = find_folder();
  if (!f.problem) return std::nullopt;
  return "Your profile can't be saved (" + *f.problem + "). Settings, history, bookmarks and passwords "
         "will be lost when Larkspan closes.";
}

void disable_profile() { profile_disabled = true; }

std::optional<std::string> profile_file(const std::optional<std::string>& dir, const char* name) {
  if (!dir) return std::nullopt;
  return *dir + "/" + name;
}

std::string temp_sibling(const std::string& path) { return path + ".tmp"; }

}  // namespace settings
