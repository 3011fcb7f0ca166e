#include "settings/profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace settings {
namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

bool make_dir(const std::string& path, mode_t mode) {
  return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace

std::optional<std::string> data_dir() {
  std::string base;
  if (const char* app = env("APPDATA")) {
    base = app;
  } else if (const char* xdg = env("XDG_CONFIG_HOME")) {
    base = xdg;
  } else if (const char* home = env("HOME")) {
    base = std::string(home) + "/.config";
    make_dir(base, 0700);
  } else {
    return std::nullopt;
  }
  std::string dir = base + "/larkspan";
  if (!make_dir(dir, 0700)) return std::nullopt;
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  // A folder made by an older run with a looser mode is narrowed: it holds cookies and passwords.
  if ((st.st_mode & 0077) != 0) ::chmod(dir.c_str(), 0700);
  return dir;
}

std::optional<std::string> profile_file(const std::optional<std::string>& dir, const char* name) {
  if (!dir) return std::nullopt;
  return *dir + "/" + name;
}

std::string temp_sibling(const std::string& path) { return path + ".tmp"; }

}  // namespace settings
