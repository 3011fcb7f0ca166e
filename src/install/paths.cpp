/*
 * Derives an install's folders and file names from the scope and the environment, and answers two
 * questions about paths. InstallPaths::create only builds strings: it sets the folders for the
 * scope first, then fill_names joins the file names to them. No folder is made or looked up on
 * disk here.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "install/install.h"

namespace install {
namespace {

// Unset, empty and relative values all give none. Trailing slashes go, so that joined names get
// one slash: "/home/a//" becomes "/home/a".
std::optional<std::string> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return std::nullopt;
  std::string s(v);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The path's components with "." and ".." resolved and empty ones dropped.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  // An absolute path starts with "/" as its own component, and a trailing slash ends in an empty
  // one: "/opt/larkspan/" gives "/", "opt", "larkspan".
  for (const auto& part : std::filesystem::path(path).lexically_normal()) {
    if (!part.empty()) out.push_back(part.string());
  }
  return out;
}

void fill_names(InstallPaths& p) {
  p.exe = p.program_dir + "/larkspan";
  p.shortcut = p.menu_dir + "/larkspan.desktop";
  p.launcher = p.bin_dir + "/larkspan";
}

}  // namespace

base::Result<InstallPaths> InstallPaths::create(Scope scope) {
  InstallPaths p;
  p.scope = scope;
  if (scope == Scope::User) {
    // A relative XDG_DATA_HOME is not valid and counts as unset.
    auto home = absolute_env("HOME");
    if (!home) return base::fail("HOME is not set to a folder");
    std::string data = absolute_env("XDG_DATA_HOME").value_or(*home + "/.local/share");
    p.program_dir = data + "/larkspan";
    p.menu_dir = data + "/applications";
    p.icon_dir = data + "/icons/hicolor";
    p.bin_dir = *home + "/.local/bin";
  } else {
    std::string root;
    // An empty value counts as unset, but a relative one fails instead of falling back to the real
    // /opt.
    if (const char* r = std::getenv("LARKSPAN_INSTALL_ROOT"); r && *r) {
      auto abs = absolute_env("LARKSPAN_INSTALL_ROOT");
      if (!abs) return base::fail("LARKSPAN_INSTALL_ROOT is not an absolute path");
      // With "/" kept as the root, the paths would start with two slashes.
      root = *abs == "/" ? "" : *abs;
    }
    p.program_dir = root + "/opt/larkspan";
    p.menu_dir = root + "/usr/local/share/applications";
    p.icon_dir = root + "/usr/local/share/icons/hicolor";
    p.bin_dir = root + "/usr/local/bin";
  }
  fill_names(p);
  return p;
}

base::Result<std::string> exe_path() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return base::fail(std::string("cannot read /proc/self/exe: ") + std::strerror(errno));
  // readlink cuts a long path without an error, so a full buffer may hold only part of it.
  if (size_t(n) >= buf.size()) return base::fail("the executable's path is too long");
  buf.resize(size_t(n));
  // A file replaced while it runs is named with this mark.
  constexpr std::string_view kDeleted = " (deleted)";
  if (buf.ends_with(kDeleted)) buf.resize(buf.size() - kDeleted.size());
  return buf;
}

bool is_inside_dir(const std::string& path, const std::string& folder) {
  std::vector<std::string> p = components(path), f = components(folder);
  // This keeps a folder from being inside itself, and keeps p[i] in range below.
  if (p.size() <= f.size()) return false;
  for (size_t i = 0; i < f.size(); ++i) {
    if (p[i] != f[i]) return false;
  }
  return true;
}

}  // namespace install
