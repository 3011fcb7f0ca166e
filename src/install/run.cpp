#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file.h"
#include "install/command.h"
#include "install/desktop.h"
#include "install/folder.h"
#include "install/install.h"
#include "install/purge.h"
#include "platform/process.h"
#include "platform/window.h"

namespace install {
namespace {

constexpr const char* kProgram = "larkspan";
constexpr const char* kIcon = "larkspan.png";
// How long --wait-pid waits for the copy being replaced to close before the
// installer gives up instead of hanging behind a copy that never ends.
constexpr std::chrono::seconds kWaitPidLimit{60};
constexpr const char* kFirewallNote = "The firewall rule for QUIC does not apply on Linux; none was added.";

using Notes = std::vector<std::string>;

std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

const char* scope_words(Scope scope) { return scope == Scope::User ? "for this user" : "for all users"; }

// Paths that the desktop entry or the launcher could not carry as they are.
base::Result<void> check_paths(const InstallPaths& p) {
  for (const std::string* s : {&p.program_dir, &p.menu_dir, &p.bin_dir, &p.icon_dir}) {
    for (unsigned char c : *s) {
      if (c < 0x20 || c == 0x7F) return base::fail("the folder " + *s + " has a control character in its name");
    }
  }
  return {};
}

// The user's data folder and ~/.local, made private to the user when the
// install has to create them; every user's folders have none.
std::string data_home(const InstallPaths& p) { return p.scope == Scope::User ? parent_of(p.program_dir) : ""; }
std::string local_home(const InstallPaths& p) { return p.scope == Scope::User ? parent_of(p.bin_dir) : ""; }

base::Result<Folder> program_folder(const InstallPaths& p, bool create, Journal* journal = nullptr) {
  auto parent = Folder::open(parent_of(p.program_dir), create, data_home(p), journal);
  if (!parent) return base::fail(parent.error());
  return parent->child(name_of(p.program_dir), create);
}

base::Result<Folder> icon_folder(const InstallPaths& p, uint32_t size, bool create, Journal* journal = nullptr) {
  auto theme = Folder::open(p.icon_dir, create, data_home(p), journal);
  if (!theme) return base::fail(theme.error());
  auto sized = theme->child(std::to_string(size) + "x" + std::to_string(size), create);
  if (!sized) return base::fail(sized.error());
  return sized->child("apps", create);
}

// Keeps the desktop's cache of handlers current where the folder has one;
// desktops read the entries themselves where it has none.
void refresh_handler_cache(const InstallPaths& p) {
  if (::access((p.menu_dir + "/mimeinfo.cache").c_str(), F_OK) != 0 || !on_path("update-desktop-database")) return;
  (void)run({"update-desktop-database", "-q", p.menu_dir}, Output::Hidden);
}

// Whether this process can write every folder the scope puts files in (or
// the nearest of its parents that exists).
bool can_write(const InstallPaths& p) {
  for (std::string dir : {parent_of(p.program_dir), p.menu_dir, p.icon_dir, p.bin_dir}) {
    while (::access(dir.c_str(), F_OK) != 0 && dir != "/") dir = parent_of(dir);
    if (::access(dir.c_str(), W_OK) != 0) return false;
  }
  return true;
}

bool needs_elevation(const InstallPaths& p) {
  return p.scope == Scope::AllUsers && !platform::is_elevated() && !can_write(p);
}

// Puts the program, its desktop entry, icons and launcher in place, writing
// in `journal` what that made or replaced.
base::Result<void> place_files(const InstallPaths& p, Notes& notes, Journal& journal) {
  if (auto ok = check_paths(p); !ok) return ok;
  int source = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (source < 0) return base::fail(std::string("cannot read the running program: ") + std::strerror(errno));
  auto prog = program_folder(p, true, &journal);
  base::Result<void> copied = prog ? prog->copy(kProgram, source, 0755) : base::fail(prog.error());
  ::close(source);
  if (!copied) return copied;
  auto menu = Folder::open(p.menu_dir, true, data_home(p), &journal);
  if (!menu) return base::fail(menu.error());
  if (auto ok = menu->write(kDesktopFile, desktop_entry(p), 0644); !ok) return ok;
  for (uint32_t size : icon_sizes()) {
    auto icons = icon_folder(p, size, true, &journal);
    if (!icons) return base::fail(icons.error());
    if (auto ok = icons->write(kIcon, icon_png(size), 0644); !ok) return ok;
  }
  auto bin = Folder::open(p.bin_dir, true, local_home(p), &journal);
  if (!bin) return base::fail(bin.error());
  // A link somewhere else is the user's own choice of program, as a file is.
  Folder::Kind there = bin->kind(kProgram);
  if (there == Folder::Kind::Missing || (there == Folder::Kind::Link && bin->link_target(kProgram) == p.exe)) {
    if (auto ok = bin->link(kProgram, p.exe); !ok) return ok;
  } else {
    notes.push_back(p.launcher + " is not a link made by Larkspan; it was left as it is.");
  }
  return {};
}

// An install that fails takes away what it made and puts back what it
// replaced, so the machine is left as it was found.
base::Result<void> install_files(const InstallPaths& p, Notes& notes) {
  Journal journal;
  Notes placed;
  if (auto ok = place_files(p, placed, journal); !ok) {
    journal.undo();
    return ok;
  }
  journal.keep();
  notes.insert(notes.end(), placed.begin(), placed.end());
  refresh_handler_cache(p);
  return {};
}

// Removes what install_files put in place; true when any of it was there.
base::Result<bool> remove_files(const InstallPaths& p, Notes& notes) {
  bool found = false;
  auto note = [&](base::Result<bool> removed) -> base::Result<void> {
    if (!removed) return base::fail(removed.error());
    found = found || *removed;
    return {};
  };
  if (auto parent = Folder::open(parent_of(p.program_dir), false)) {
    if (parent->kind(name_of(p.program_dir)) != Folder::Kind::Missing) {
      auto prog = parent->child(name_of(p.program_dir), false);
      if (!prog) return base::fail(prog.error());
      if (auto ok = note(prog->remove(kProgram)); !ok) return base::fail(ok.error());
      for (const std::string& n : prog->names()) {
        if (n.starts_with(Folder::temp_prefix(kProgram))) (void)prog->remove(n);
      }
      if (!prog->names().empty()) {
        notes.push_back(p.program_dir + " holds files that are not Larkspan's; it was left in place.");
      } else if (auto ok = note(parent->remove_folder(name_of(p.program_dir))); !ok) {
        return base::fail(ok.error());
      }
    }
  }
  if (auto menu = Folder::open(p.menu_dir, false)) {
    if (auto ok = note(menu->remove(kDesktopFile)); !ok) return base::fail(ok.error());
  }
  for (uint32_t size : icon_sizes()) {
    if (auto icons = icon_folder(p, size, false)) {
      if (auto ok = note(icons->remove(kIcon)); !ok) return base::fail(ok.error());
    }
  }
  if (auto bin = Folder::open(p.bin_dir, false); bin && bin->link_target(kProgram) == p.exe) {
    if (auto ok = note(bin->remove(kProgram)); !ok) return base::fail(ok.error());
  }
  refresh_handler_cache(p);
  return found;
}

// Makes the installed entry this user's browser and the handler of web
// documents. The desktop's own browser setting is asked for only inside a
// desktop session: elsewhere xdg-settings repeats what xdg-mime did, after
// rewriting the user's copy of the entry.
void register_handler(Notes& notes) {
  std::vector<std::string> mime = {"xdg-mime", "default", kDesktopFile};
  mime.insert(mime.end(), handled_types().begin(), handled_types().end());
  std::vector<std::vector<std::string>> steps = {mime};
  if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP"); desktop && *desktop) {
    steps.push_back({"xdg-settings", "set", "default-web-browser", kDesktopFile});
  }
  for (const auto& argv : steps) {
    auto status = run(argv, Output::Hidden);
    if (!status || *status != 0) {
      notes.push_back("Larkspan could not be made the default browser: " +
                      (status ? argv[0] + " ended with status " + std::to_string(*status) : status.error()) + ".");
      return;
    }
  }
}

// The lists of default applications this user's desktop reads and writes.
std::vector<std::string> mimeapps_files() {
  std::vector<std::string> out;
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  if (config && config[0] == '/') {
    out.push_back(std::string(config) + "/mimeapps.list");
  } else if (home && *home) {
    out.push_back(std::string(home) + "/.config/mimeapps.list");
  }
  if (data && data[0] == '/') {
    out.push_back(std::string(data) + "/applications/mimeapps.list");
  } else if (home && *home) {
    out.push_back(std::string(home) + "/.local/share/applications/mimeapps.list");
  }
  return out;
}

// Whether a mimeapps.list holds nothing but group headers and blank lines.
bool holds_no_entries(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && !line.starts_with('[')) return false;
    at = end + 1;
  }
  return true;
}

// Takes the browser out of this user's default applications; a list left
// with no entry at all goes. A list kept behind a link (as dotfile managers
// do) is written where the link points.
void unregister_handler(Notes& notes) {
  for (const std::string& file : mimeapps_files()) {
    char* real = ::realpath(file.c_str(), nullptr);
    if (!real) continue;
    std::string path = real;
    std::free(real);
    auto text = base::read_file(path, 1 << 20);
    if (!text) continue;
    std::string kept = without_handler(*text, kDesktopFile);
    if (kept == *text) continue;
    if (holds_no_entries(kept)) {
      ::unlink(path.c_str());
      continue;
    }
    struct stat st {};
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0755) : 0644;
    if (auto ok = base::write_file_atomic(path, kept, {}, mode); !ok) notes.push_back(ok.error());
  }
}

base::Result<std::vector<std::string>> elevated_command(const std::vector<std::string>& args) {
  auto exe = exe_path();
  if (!exe) return base::fail(exe.error());
  std::vector<std::string> argv;
  if (on_path("pkexec")) {
    argv = {"pkexec"};
  } else if (on_path("sudo")) {
    argv = {"sudo", "--"};
  } else {
    return base::fail("administrator rights are needed, and neither pkexec nor sudo is available");
  }
  argv.push_back(*exe);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Runs this program again with administrator rights for the file steps.
base::Result<void> run_elevated(const std::vector<std::string>& args) {
  auto argv = elevated_command(args);
  if (!argv) return base::fail(argv.error());
  auto status = run(*argv, Output::Shown);
  if (!status) return base::fail(status.error());
  if (*status == 126 && argv->front() == "pkexec") return base::fail("administrator rights were refused");
  if (*status != 0) return base::fail((*argv)[0] + " ended with status " + std::to_string(*status));
  return {};
}

bool other_scope_installed(Scope scope) {
  auto other = InstallPaths::create(scope == Scope::User ? Scope::AllUsers : Scope::User);
  return other && ::access(other->shortcut.c_str(), F_OK) == 0;
}

void print_notes(const Notes& notes, bool quiet) {
  if (quiet) return;
  for (const std::string& n : notes) std::printf("%s\n", n.c_str());
}

// The switches of one installer command, as the command line gave them.
struct Command {
  std::string what;  // "--install", "--uninstall" or "--uninstall-finish"
  Scope scope = Scope::User;
  bool elevated = false, purge = false, quiet = false;
  std::optional<pid_t> wait_pid;
};

// The arguments the copy with administrator rights is given.
std::vector<std::string> elevated_args(std::vector<std::string> args, bool quiet) {
  if (quiet) args.push_back("--quiet");
  return args;
}

// With --purge, what goes: the profile, asked first unless quiet, before
// anything is removed, and the cache along with it; nothing after a no.
struct Purge {
  std::optional<std::string> profile, cache;
};

Purge to_purge(const Command& c) {
  if (!c.purge) return {};
  Purge p{existing_profile(), existing_cache()};
  if (p.profile && !c.quiet && !confirm_purge(*p.profile)) return {};
  return p;
}

// Removes one folder a purge takes (`what` names it in messages); false
// after a failure already reported.
bool purge_folder(const std::string& path, const char* what, bool quiet, Notes& notes) {
  auto removed = remove_folder_tree(path);
  if (!removed) {
    std::fprintf(stderr, "Larkspan's %s could not be removed: %s\n", what, removed.error().c_str());
    return false;
  }
  if (!*removed) {
    notes.push_back(path + " is a symbolic link; it was left as it is.");
  } else if (!quiet) {
    std::printf("The %s in %s is removed.\n", what, path.c_str());
  }
  return true;
}

bool purge(const Purge& p, bool quiet, Notes& notes) {
  bool profile = !p.profile || purge_folder(*p.profile, "profile", quiet, notes);
  bool cache = !p.cache || purge_folder(*p.cache, "cache", quiet, notes);
  return profile && cache;
}

int fail_with(Origin origin, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  if (origin == Origin::FirstRun) platform::error_box(text);
  return 1;
}

int report_uninstalled(const Command& c) {
  const Scope scope = c.scope;
  auto paths = InstallPaths::create(scope);
  if (!paths) return fail_with(Origin::CommandLine, "Larkspan could not be uninstalled: " + paths.error());
  Purge purged = to_purge(c);
  Notes notes;
  bool found = true;
  if (needs_elevation(*paths)) {
    if (auto ok = run_elevated(elevated_args({"--uninstall-finish", "--all-users"}, c.quiet)); !ok) {
      return fail_with(Origin::CommandLine, "Larkspan could not be uninstalled: " + ok.error());
    }
  } else {
    auto removed = remove_files(*paths, notes);
    if (!removed) return fail_with(Origin::CommandLine, "Larkspan could not be uninstalled: " + removed.error());
    found = *removed;
  }
  if (!other_scope_installed(scope)) unregister_handler(notes);
  if (!c.quiet && found) {
    std::printf("Larkspan is uninstalled %s%s.\n", scope_words(scope), purged.profile ? "" : "; the profile is kept");
  } else if (!c.quiet) {
    std::printf("Larkspan was not installed %s.\n", scope_words(scope));
  }
  bool removed = purge(purged, c.quiet, notes);
  print_notes(notes, c.quiet);
  return removed ? 0 : 1;
}

// The file steps alone, as the copy with administrator rights runs them.
int finish(bool install, Scope scope, bool quiet) {
  auto paths = InstallPaths::create(scope);
  Notes notes;
  base::Result<void> done = paths ? base::Result<void>{} : base::fail(paths.error());
  if (done && install) done = install_files(*paths, notes);
  if (done && !install) {
    auto removed = remove_files(*paths, notes);
    if (!removed) done = base::fail(removed.error());
  }
  if (!done) {
    const char* what = install ? "installed" : "uninstalled";
    std::fprintf(stderr, "Larkspan could not be %s: %s\n", what, done.error().c_str());
    return 1;
  }
  print_notes(notes, quiet);
  return 0;
}

bool parse_pid(const std::string& text, pid_t& pid) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return false;
  pid = pid_t(value);
  return true;
}

// What each command takes besides itself (--elevated is the installer's
// own, for the copy with administrator rights).
const char* allowed_words(const std::string& what) {
  if (what == "--install") return "--user, --all-users, --quiet and --wait-pid PID";
  if (what == "--uninstall") return "--user, --all-users, --purge, --quiet and --wait-pid PID";
  return "--user, --all-users and --quiet";
}

bool allows(const std::string& what, const std::string& arg) {
  if (arg == "--user" || arg == "--all-users" || arg == "--quiet") return true;
  if (arg == "--elevated") return what == "--install";
  if (arg == "--purge") return what == "--uninstall";
  if (arg == "--wait-pid") return what != "--uninstall-finish";
  return false;
}

// The command's switches, or the message for switches it does not take.
base::Result<Command> parse_command(const std::vector<std::string>& args) {
  Command c;
  c.what = args[0];
  bool user = false, all = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!allows(c.what, a)) return base::fail(c.what + " takes only " + allowed_words(c.what) + ", not " + a);
    if (a == "--user") user = true;
    if (a == "--all-users") all = true;
    if (a == "--elevated") c.elevated = true;
    if (a == "--purge") c.purge = true;
    if (a == "--quiet") c.quiet = true;
    if (a == "--wait-pid") {
      pid_t pid = 0;
      if (i + 1 >= args.size() || !parse_pid(args[i + 1], pid)) {
        return base::fail("--wait-pid needs a process id" + (i + 1 < args.size() ? ", not " + args[i + 1] : ""));
      }
      c.wait_pid = pid;
      ++i;
    }
  }
  if (user && all) return base::fail("--user and --all-users cannot be given together");
  c.scope = all ? Scope::AllUsers : Scope::User;
  return c;
}

// Waits for the process named by --wait-pid (a copy about to be replaced)
// to end before any file is touched; false after a failure already shown.
bool wait_for_process(const Command& c) {
  if (!c.wait_pid) return true;
  if (!c.quiet && (::kill(*c.wait_pid, 0) == 0 || errno == EPERM)) {
    std::printf("Waiting for process %d to end...\n", int(*c.wait_pid));
    std::fflush(stdout);
  }
  if (auto ok = wait_for_exit(*c.wait_pid, kWaitPidLimit); !ok) {
    std::fprintf(stderr, "Larkspan could not be %s: %s\n", c.what == "--install" ? "installed" : "uninstalled",
                 ok.error().c_str());
    return false;
  }
  return true;
}

}  // namespace

int report_installed(const Options& options) {
  const std::string failed = "Larkspan could not be installed: ";
  auto paths = InstallPaths::create(options.scope);
  if (!paths) return fail_with(options.origin, failed + paths.error());
  Notes notes;
  if (needs_elevation(*paths)) {
    if (auto ok = run_elevated(elevated_args({"--install", "--all-users", "--elevated"}, options.quiet)); !ok) {
      return fail_with(options.origin, failed + ok.error());
    }
  } else if (auto ok = install_files(*paths, notes); !ok) {
    return fail_with(options.origin, failed + ok.error());
  }
  register_handler(notes);
  notes.push_back(kFirewallNote);
  if (options.origin == Origin::FirstRun) {
    if (auto started = platform::spawn_detached({paths->exe}); !started) {
      return fail_with(options.origin, "Larkspan is installed but could not be started: " + started.error());
    }
    return 0;
  }
  if (!options.quiet) {
    std::printf("Larkspan is installed %s in %s.\n", scope_words(options.scope), paths->program_dir.c_str());
  }
  print_notes(notes, options.quiet);
  return 0;
}

std::optional<int> uninstall(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& what = args[0];
  if (what != "--install" && what != "--uninstall" && what != "--uninstall-finish") return std::nullopt;
  auto c = parse_command(args);
  if (!c) {
    std::fprintf(stderr, "larkspan: %s\n", c.error().c_str());
    return 2;
  }
  if (!wait_for_process(*c)) return 1;
  if (what == "--install") {
    return c->elevated ? finish(true, c->scope, c->quiet) : report_installed({c->scope, Origin::CommandLine, c->quiet});
  }
  if (what == "--uninstall") return report_uninstalled(*c);
  return finish(false, c->scope, c->quiet);
}

}  // namespace install
