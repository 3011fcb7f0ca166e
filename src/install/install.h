// Installing the browser for this user or for every user, registering it with the desktop, and removing it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace install {

// 0: this user, under $XDG_DATA_HOME with a launcher in ~/.local/bin;
// 1: every user, under /opt and /usr/local.
enum class Scope : uint8_t { User = 0, AllUsers = 1 };

// Where one scope's install lives. For every user the folders sit under
// LARKSPAN_INSTALL_ROOT when that is set (a fake root: the tests install
// there instead of into the real /opt and /usr/local).
struct InstallPaths {
  std::string program_dir;  // the folder holding the installed executable
  std::string menu_dir;     // the applications folder of the desktop entry
  std::string bin_dir;      // the folder of the launcher on the PATH
  std::string icon_dir;     // the hicolor icon theme folder
  std::string exe;          // program_dir + "/larkspan"
  std::string shortcut;     // menu_dir + "/larkspan.desktop"
  std::string launcher;     // bin_dir + "/larkspan", a link to `exe`
  Scope scope = Scope::User;

  static base::Result<InstallPaths> create(Scope scope);
};

// The running executable's path.
base::Result<std::string> exe_path();

// Whether `path` lies strictly inside `folder`, compared component by
// component after removing "." and ".." lexically ("/opt/larkspan2/x" is
// not inside "/opt/larkspan"). Linux file names are case-sensitive, so case
// counts.
bool is_inside_dir(const std::string& path, const std::string& folder);

enum class Origin : uint8_t { CommandLine = 0, FirstRun = 1 };

struct Options {
  Scope scope = Scope::User;
  Origin origin = Origin::CommandLine;
  bool quiet = false;  // on the command line, nothing but failures is printed
};

// Installs (asking for administrator rights through pkexec or sudo when the
// all-users folders are not writable) and reports it: on the command line on
// standard output and error; from the first-run offer in a message box, and
// the installed copy is started. 0 when the install was done, any other
// value after a failure already shown ("Larkspan could not be installed: "
// and the reason).
int report_installed(const Options& options);

// The command-line entry: "--install", "--uninstall" or "--uninstall-finish"
// as the first argument, followed by the scope ("--user", the default, or
// "--all-users") and "--quiet" (print nothing but failures, ask nothing);
// "--wait-pid PID" (install and uninstall) waits for that process to end
// before any file is touched, and "--purge" (uninstall) removes the profile
// too, after asking unless quiet. Answers the exit code the process must
// end with (2 for switches the command does not take), or none for any
// other arguments.
std::optional<int> uninstall(const std::vector<std::string>& args);

enum class Choice : uint8_t { AllUsers = 0, User = 1, Cancel = 2 };

// The first-run box "Install Larkspan on this PC?"; Cancel also when no box
// can be shown.
Choice ask_install_scope();

}  // namespace install
