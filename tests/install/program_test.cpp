// The program's install switches end to end, in a private home and a fake
// root: the files and their modes, the desktop's view of them, the installed
// copy running, an update over a running copy, and uninstalling.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/servers.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

struct Outcome {
  int code = -1;
  std::string output;
};

// A home, its XDG folders and a fake root, all private to one test.
struct Box {
  nettest::TempDir dir;
  fs::path home, data, config, root;
  std::vector<std::string> extra_env;
  std::string input;  // what the program reads on standard input

  explicit Box(const std::string& home_name = "home") {
    home = dir / home_name;
    data = home / ".local/share";
    config = home / ".config";
    root = dir / "root";
    fs::create_directories(home);
    fs::create_directories(root);
  }

  std::vector<std::string> env() const {
    const char* path = std::getenv("PATH");
    std::vector<std::string> out = {"HOME=" + home.string(), "XDG_DATA_HOME=" + data.string(),
                                    "XDG_CONFIG_HOME=" + config.string(), "LARKSPAN_INSTALL_ROOT=" + root.string(),
                                    "XDG_DATA_DIRS=" + (root / "usr/local/share").string() + ":/usr/share",
                                    "PATH=" + std::string(path ? path : "/usr/bin:/bin")};
    for (const std::string& e : extra_env) {
      std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(out, [&](const std::string& o) { return o.starts_with(key); });
      out.push_back(e);
    }
    return out;
  }

  // Runs `argv` (a program looked up on PATH) with the box's environment in
  // its folder, as `uid` when given; its exit code and everything it wrote.
  Outcome run(const std::vector<std::string>& argv, std::optional<uid_t> uid = std::nullopt,
             const char* log_name = "run.log") const {
    fs::path log = dir / log_name, in = dir / (std::string(log_name) + ".in");
    nettest::write_text(in, input);
    std::vector<std::string> env_text = env();
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::dup2(::open(in.c_str(), O_RDONLY), 0);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(125);
      std::vector<char*> args, envp;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
      args.push_back(nullptr);
      envp.push_back(nullptr);
      ::environ = envp.data();
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, nettest::read_text(log)};
  }

  Outcome larkspan(std::vector<std::string> args, std::optional<uid_t> uid = std::nullopt,
                   const char* log_name = "run.log") const {
    args.insert(args.begin(), LARKSPAN_PROGRAM);
    return run(args, uid, log_name);
  }

  std::string default_for(const std::string& type) const {
    std::string out = run({"xdg-mime", "query", "default", type}).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

bool desktop_tools() { return nettest::have_program("desktop-file-validate") && nettest::have_program("xdg-mime"); }

#define DESKTOP_TOOLS_OR_SKIP()                                                         \
  if (!desktop_tools()) {                                                                \
    if (std::getenv("CI")) FAIL() << "desktop-file-utils or xdg-utils missing";          \
    GTEST_SKIP() << "desktop-file-utils or xdg-utils missing";                           \
  }

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Every file, link and folder below `top` that others may write (links
// themselves carry no mode of their own).
std::vector<std::string> writable_by_others(const fs::path& top) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    if (!e.is_symlink() && (mode_of(e.path()) & (S_IWGRP | S_IWOTH))) out.push_back(e.path().string());
  }
  return out;
}

// The files and links below `top` outside the kept folders.
std::vector<std::string> left_over(const fs::path& top, const std::vector<fs::path>& kept) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    if (e.is_directory() && !e.is_symlink()) continue;
    bool keep = false;
    for (const fs::path& k : kept) keep = keep || e.path().string().starts_with(k.string() + "/");
    if (!keep) out.push_back(e.path().string());
  }
  return out;
}

const std::vector<std::string> kTypes = {"text/html", "application/xhtml+xml", "x-scheme-handler/http",
                                         "x-scheme-handler/https"};

// What one scope's install must have put in place.
void expect_installed(const Box& box, const fs::path& program_dir, const fs::path& menu_dir, const fs::path& bin_dir,
                      const fs::path& icon_dir) {
  fs::path exe = program_dir / "larkspan";
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(exe)));
  EXPECT_EQ(mode_of(exe), 0755u);
  EXPECT_EQ(fs::file_size(exe), fs::file_size(LARKSPAN_PROGRAM));
  EXPECT_TRUE(nettest::read_text(exe) == nettest::read_text(LARKSPAN_PROGRAM)) << "the installed copy differs";
  fs::path entry = menu_dir / "larkspan.desktop";
  EXPECT_EQ(mode_of(entry), 0644u);
  EXPECT_NE(nettest::read_text(entry).find("\nExec=" + exe.string() + " %U\n"), std::string::npos)
      << nettest::read_text(entry);
  Outcome valid = box.run({"desktop-file-validate", entry.string()});
  EXPECT_EQ(valid.code, 0) << valid.output;
  EXPECT_EQ(fs::read_symlink(bin_dir / "larkspan"), exe);
  for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
    fs::path icon = icon_dir / size / "apps" / "larkspan.png";
    EXPECT_EQ(mode_of(icon), 0644u) << icon;
    EXPECT_TRUE(nettest::read_text(icon).starts_with("\x89PNG")) << icon;
  }
  for (const std::string& type : kTypes) EXPECT_EQ(box.default_for(type), "larkspan.desktop") << type;
  EXPECT_EQ(writable_by_others(box.dir.path()), std::vector<std::string>{});
}

// The installed copy loads a page without a window.
void expect_runs(const Box& box, const fs::path& exe) {
  nettest::write_text(box.dir / "page.html", "<title>Installed copy</title><p>hello");
  Outcome r = box.run({exe.string(), "--headless", (box.dir / "page.html").string(), "--wait", "10"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("Installed copy"), std::string::npos) << r.output;
}

TEST(Install, ForThisUserRunsUpdatesWhileRunningAndUninstallsCleanly) {
  DESKTOP_TOOLS_OR_SKIP();
  Box box;
  ::umask(077);  // the files get their modes whatever the umask
  Outcome first = box.larkspan({"--install"});
  ::umask(022);
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_NE(first.output.find("Larkspan is installed for this user"), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("firewall rule for QUIC does not apply on Linux"), std::string::npos);
  fs::path exe = box.data / "larkspan" / "larkspan";
  expect_installed(box, box.data / "larkspan", box.data / "applications", box.home / ".local/bin",
                   box.data / "icons/hicolor");
  expect_runs(box, exe);

  // A copy keeps running while a new one takes its place: writing into a
  // running executable fails, so the new file is written beside it and renamed.
  std::vector<std::string> env_text = box.env();
  pid_t running = ::fork();
  if (running == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> envp;
    for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* argv[] = {exe.c_str(), "--soak", "1000000000", nullptr};
    ::execve(exe.c_str(), const_cast<char**>(argv), envp.data());
    ::_exit(127);
  }
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::waitpid(running, nullptr, WNOHANG), 0) << "the installed copy did not keep running";
  Outcome again = box.larkspan({"--install"});
  EXPECT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(::waitpid(running, nullptr, WNOHANG), 0) << "the update stopped the running copy";
  EXPECT_TRUE(fs::read_symlink("/proc/" + std::to_string(running) + "/exe").string().ends_with(" (deleted)"));
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  expect_runs(box, exe);
  EXPECT_EQ(left_over(box.data / "larkspan", {}), std::vector<std::string>{(box.data / "larkspan/larkspan").string()});

  Outcome gone = box.larkspan({"--uninstall"});
  EXPECT_EQ(gone.code, 0) << gone.output;
  EXPECT_NE(gone.output.find("Larkspan is uninstalled for this user; the profile is kept."), std::string::npos);
  // The profile and the cache the runs made are the user's and stay.
  EXPECT_TRUE(fs::exists(box.config / "larkspan"));
  std::vector<std::string> left = left_over(box.home, {box.config / "larkspan", box.home / ".cache/larkspan"});
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_NE(box.default_for("text/html"), "larkspan.desktop");
  Outcome twice = box.larkspan({"--uninstall"});
  EXPECT_EQ(twice.code, 0);
  EXPECT_NE(twice.output.find("Larkspan was not installed for this user."), std::string::npos) << twice.output;
}

TEST(Install, ForAllUsersUnderTheRootBesideAUserInstall) {
  DESKTOP_TOOLS_OR_SKIP();
  Box box;
  Outcome all = box.larkspan({"--install", "--all-users"});
  ASSERT_EQ(all.code, 0) << all.output;
  EXPECT_NE(all.output.find("Larkspan is installed for all users in " + (box.root / "opt/larkspan").string()),
            std::string::npos)
      << all.output;
  expect_installed(box, box.root / "opt/larkspan", box.root / "usr/local/share/applications",
                   box.root / "usr/local/bin", box.root / "usr/local/share/icons/hicolor");
  expect_runs(box, box.root / "opt/larkspan/larkspan");
  // Removing the user's copy keeps the defaults while every user's copy remains.
  ASSERT_EQ(box.larkspan({"--install"}).code, 0);
  ASSERT_EQ(box.larkspan({"--uninstall"}).code, 0);
  EXPECT_EQ(box.default_for("text/html"), "larkspan.desktop");
  EXPECT_FALSE(fs::exists(box.data / "larkspan"));
  Outcome gone = box.larkspan({"--uninstall", "--all-users"});
  EXPECT_EQ(gone.code, 0) << gone.output;
  EXPECT_NE(box.default_for("text/html"), "larkspan.desktop");
  EXPECT_EQ(left_over(box.root, {}), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(box.root / "opt/larkspan"));
}

TEST(Install, NeverFollowsALinkOutOfItsFolders) {
  DESKTOP_TOOLS_OR_SKIP();
  struct Case {
    const char* link;  // below the home, pointing into the outside folder
    bool folder;       // the link stands for a folder
    bool refused;
  };
  const Case cases[] = {
      {".local/share/larkspan", true, true},
      {".local/share/icons/hicolor/48x48", true, true},
      {".local/share/larkspan/larkspan", false, false},
      {".local/share/applications/larkspan.desktop", false, false},
      {".local/bin/larkspan", false, false},
  };
  for (const Case& c : cases) {
    Box box;
    fs::path outside = box.dir / "outside";
    fs::create_directories(outside);
    nettest::write_text(outside / "file", "not the installer's");
    fs::path at = box.home / c.link;
    fs::create_directories(at.parent_path());
    fs::create_symlink(c.folder ? outside : outside / "file", at);
    Outcome r = box.larkspan({"--install"});
    if (c.refused) {
      EXPECT_EQ(r.code, 1) << c.link;
      EXPECT_NE(r.output.find("Larkspan could not be installed: " + at.string() + " is a symbolic link"),
                std::string::npos)
          << r.output;
    } else {
      EXPECT_EQ(r.code, 0) << c.link << r.output;
      EXPECT_EQ(fs::is_symlink(at), std::string(c.link) == ".local/bin/larkspan") << c.link;
    }
    EXPECT_EQ(left_over(outside, {}), std::vector<std::string>{(outside / "file").string()}) << c.link;
    EXPECT_EQ(nettest::read_text(outside / "file"), "not the installer's") << c.link;
  }
}

// The base folders of the user's data that the install makes are kept to the
// user whatever the umask; folders already there keep their modes, and the
// folders of the install itself are readable by all.
TEST(Install, MakesMissingBaseFoldersPrivate) {
  DESKTOP_TOOLS_OR_SKIP();
  struct Case {
    mode_t umask;
    bool local_there;  // ~/.local exists beforehand, open to all
    mode_t local, share;
  };
  const Case cases[] = {
      {077, false, 0700, 0700},
      {022, false, 0700, 0700},
      {022, true, 0755, 0700},
  };
  for (const Case& c : cases) {
    Box box;
    if (c.local_there) {
      fs::create_directories(box.home / ".local");
      fs::permissions(box.home / ".local", fs::perms(0755));
    }
    mode_t home_mode = mode_of(box.home);
    mode_t old = ::umask(c.umask);
    Outcome r = box.larkspan({"--install"});
    ::umask(old);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(mode_of(box.home / ".local"), c.local) << c.umask;
    EXPECT_EQ(mode_of(box.data), c.share) << c.umask;
    for (const char* sub : {"larkspan", "applications", "icons/hicolor/48x48/apps"}) {
      EXPECT_EQ(mode_of(box.data / sub), 0755u) << sub;
    }
    EXPECT_EQ(mode_of(box.home / ".local/bin"), 0755u);
    EXPECT_EQ(mode_of(box.home), home_mode);  // the home itself is never touched
  }
}

// What stands at the launcher's name and is not Larkspan's own link is the
// user's: a file or a link elsewhere stays, and the install says so.
TEST(Install, KeepsTheUsersOwnLauncher) {
  DESKTOP_TOOLS_OR_SKIP();
  struct Case {
    const char* name;
    bool link;
    bool ours;  // the link points at the installed program
  };
  const Case cases[] = {
      {"a file", false, false},
      {"a link elsewhere", true, false},
      {"our link", true, true},
  };
  for (const Case& c : cases) {
    Box box;
    fs::path bin = box.home / ".local/bin", launcher = bin / "larkspan";
    fs::path exe = box.data / "larkspan/larkspan", other = box.dir / "other-larkspan";
    fs::create_directories(bin);
    nettest::write_text(other, "#!/bin/sh\n");
    if (c.link) {
      fs::create_symlink(c.ours ? exe : other, launcher);
    } else {
      nettest::write_text(launcher, "mine");
    }
    Outcome r = box.larkspan({"--install"});
    ASSERT_EQ(r.code, 0) << c.name << r.output;
    const std::string note = launcher.string() + " is not a link made by Larkspan; it was left as it is.";
    EXPECT_EQ(r.output.find(note) != std::string::npos, !c.ours) << c.name << r.output;
    if (c.link) {
      EXPECT_EQ(fs::read_symlink(launcher), c.ours ? exe : other) << c.name;
    } else {
      EXPECT_EQ(nettest::read_text(launcher), "mine");
    }
    // Uninstalling takes only Larkspan's own link.
    ASSERT_EQ(box.larkspan({"--uninstall"}).code, 0);
    EXPECT_EQ(fs::exists(fs::symlink_status(launcher)), !c.ours) << c.name;
  }
}

// Every entry below `top`: its path, mode, and a link's target or a file's
// text (its size when large).
std::vector<std::string> snapshot(const fs::path& top) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    std::string line = e.path().string() + " " + std::to_string(mode_of(e.path()));
    if (e.is_symlink()) {
      line += " -> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      bool large = e.file_size() > 4096;
      line += " " + (large ? std::to_string(e.file_size()) + " bytes" : nettest::read_text(e.path()));
    }
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// An install that fails part way leaves the home as it found it, puts back
// what an update replaced, and names the step that failed. The folders are
// made read-only; the administrator writes anyway, so as root the install
// runs as nobody in a home given to nobody.
TEST(Install, AFailedInstallLeavesNothingBehind) {
  DESKTOP_TOOLS_OR_SKIP();
  struct Case {
    const char* read_only;  // below the home
    bool update;            // an earlier install is there
    const char* says;       // after the folder's path
  };
  const Case cases[] = {
      {".local/share/applications", false, "/.larkspan.desktop.new-"},
      {".local/bin", false, "/.larkspan.new-"},
      {".local/share", false, "/larkspan: Permission denied"},
      {".local/bin", true, "/.larkspan.new-"},
  };
  for (const Case& c : cases) {
    Box box;
    fs::permissions(box.dir.path(), fs::perms(0755));
    fs::path locked = box.home / c.read_only;
    fs::create_directories(locked);
    fs::create_directories(box.home / ".local/bin");
    fs::create_directories(box.data / "applications");
    if (c.update) {
      // What an earlier install left, told apart from this one by its text.
      fs::create_directories(box.data / "larkspan");
      nettest::write_text(box.data / "larkspan/larkspan", "the earlier program");
      nettest::write_text(box.data / "applications/larkspan.desktop", "the earlier entry");
      fs::permissions(box.data / "larkspan/larkspan", fs::perms(0755));
    }
    std::optional<uid_t> as;
    if (::geteuid() == 0) {
      as = kNobody;
      for (const auto& e : fs::recursive_directory_iterator(box.home)) {
        ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
      }
      ASSERT_EQ(::chown(box.home.c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(locked, fs::perms(0555));
    std::vector<std::string> before = snapshot(box.home);
    Outcome r = box.larkspan({"--install"}, as);
    EXPECT_EQ(r.code, 1) << c.read_only << r.output;
    EXPECT_NE(r.output.find("Larkspan could not be installed: cannot create " + locked.string() + c.says),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Permission denied"), std::string::npos) << r.output;
    EXPECT_EQ(snapshot(box.home), before) << c.read_only << (c.update ? " (update)" : "");
    fs::permissions(locked, fs::perms(0755));
  }
}

// Paths holding shell syntax reach the programs the installer runs as plain
// arguments: nothing in them is ever run.
TEST(Install, ShellSyntaxInPathsIsNeverRun) {
  DESKTOP_TOOLS_OR_SKIP();
  Box box("a $(touch ran1) b;touch ran2;`touch ran3`");
  // With a handler cache in the folder, the installer refreshes it with the folder's name as an argument.
  fs::create_directories(box.data / "applications");
  nettest::write_text(box.data / "applications" / "mimeinfo.cache", "[MIME Cache]\n");
  Outcome r = box.larkspan({"--install"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(nettest::read_text(box.data / "applications" / "mimeinfo.cache").find("text/html=larkspan.desktop;"),
            std::string::npos);
  expect_runs(box, box.data / "larkspan" / "larkspan");
  ASSERT_EQ(box.larkspan({"--uninstall"}).code, 0);
  EXPECT_EQ(nettest::read_text(box.data / "applications" / "mimeinfo.cache").find("larkspan"), std::string::npos);
  for (const char* mark : {"ran1", "ran2", "ran3"}) {
    EXPECT_FALSE(fs::exists(box.dir / mark)) << mark;
    EXPECT_FALSE(fs::exists(box.home / mark)) << mark;
  }
}

// Every user's folders that this user cannot write are reached through pkexec
// running this program again; the stand-in pkexec records its arguments.
TEST(Install, ForAllUsersAsksForAdministratorRights) {
  DESKTOP_TOOLS_OR_SKIP();
  struct Case {
    std::vector<std::string> args;
    int pkexec_status;
    int code;
    const char* says;
    std::vector<std::string> elevated;
  };
  const std::string exe = fs::canonical(LARKSPAN_PROGRAM).string();
  const Case cases[] = {
      {{"--install", "--all-users"}, 0, 0, "", {exe, "--install", "--all-users", "--elevated"}},
      {{"--install", "--all-users"}, 126, 1, "Larkspan could not be installed: administrator rights were refused",
       {exe, "--install", "--all-users", "--elevated"}},
      {{"--uninstall", "--all-users"}, 0, 0, "Larkspan is uninstalled for all users",
       {exe, "--uninstall-finish", "--all-users"}},
  };
  for (const Case& c : cases) {
    Box box;
    fs::permissions(box.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(box.dir / "bin");
    nettest::write_text(box.dir / "bin" / "pkexec",
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/pkexec-args\"\nexit " +
                            std::to_string(c.pkexec_status) + "\n");
    fs::permissions(box.dir / "bin" / "pkexec", fs::perms(0755));
    box.extra_env = {"PATH=" + (box.dir / "bin").string() + ":/usr/bin:/bin"};
    std::optional<uid_t> as;
    if (::geteuid() == 0) {
      as = kNobody;  // root may write anywhere: the test runs the program as nobody
      ASSERT_EQ(::chown(box.home.c_str(), kNobody, kNobody), 0);
    } else {
      fs::permissions(box.root, fs::perms(0555));
    }
    Outcome r = box.larkspan(c.args, as);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    std::string expected;
    for (const std::string& a : c.elevated) expected += a + "\n";
    EXPECT_EQ(nettest::read_text(box.home / "pkexec-args"), expected);
    fs::permissions(box.root, fs::perms(0755));
  }
}

TEST(Install, SwitchesTakeOnlyWhatTheyName) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string install = "--install takes only --user, --all-users, --quiet and --wait-pid PID, not ";
  const std::string uninstall = "--uninstall takes only --user, --all-users, --purge, --quiet and --wait-pid PID, not ";
  const std::string finish = "--uninstall-finish takes only --user, --all-users and --quiet, not ";
  const Case cases[] = {
      {{"--install", "--bogus"}, ""},
      {{"--uninstall", "--bogus"}, ""},
      {{"--uninstall-finish", "--bogus"}, ""},
      {{"--install", "--purge"}, "--purge"},
      {{"--uninstall", "--elevated"}, "--elevated"},
      {{"--uninstall-finish", "--wait-pid", "1"}, "--wait-pid"},
      {{"--install", "--user", "--all-users"}, "--user and --all-users cannot be given together"},
      {{"--uninstall", "--all-users", "--quiet", "--user"}, "--user and --all-users cannot be given together"},
      {{"--install", "--wait-pid"}, "--wait-pid needs a process id\n"},
      {{"--install", "--wait-pid", "12x"}, "--wait-pid needs a process id, not 12x"},
      {{"--uninstall", "--wait-pid", "0"}, "--wait-pid needs a process id, not 0"},
      {{"--install", "--wait-pid", "-7"}, "--wait-pid needs a process id, not -7"},
      {{"--install", "--wait-pid", "+7"}, "--wait-pid needs a process id, not +7"},
      {{"--install", "--wait-pid", "99999999999"}, "--wait-pid needs a process id, not 99999999999"},
      {{"--install", "--wait-pid", "--quiet"}, "--wait-pid needs a process id, not --quiet"},
  };
  Box box;
  for (const Case& c : cases) {
    Outcome r = box.larkspan(c.args);
    EXPECT_EQ(r.code, 2) << c.args[1];
    std::string says = c.says;
    if (says.empty() || says.starts_with("--") && says.find(' ') == std::string::npos) {
      const std::string& lead = c.args[0] == "--install" ? install : c.args[0] == "--uninstall" ? uninstall : finish;
      says = lead + (says.empty() ? "--bogus" : says);
    }
    EXPECT_NE(r.output.find("larkspan: " + says), std::string::npos) << r.output;
  }
  EXPECT_FALSE(fs::exists(box.data));
  EXPECT_FALSE(fs::exists(box.config));
}

// --user names the install the installer makes anyway; --quiet prints
// nothing while all goes well, and the reason when something fails.
TEST(Install, QuietPrintsOnlyFailures) {
  DESKTOP_TOOLS_OR_SKIP();
  Box box;
  Outcome in = box.larkspan({"--install", "--user", "--quiet"});
  ASSERT_EQ(in.code, 0) << in.output;
  EXPECT_EQ(in.output, "");
  expect_installed(box, box.data / "larkspan", box.data / "applications", box.home / ".local/bin",
                   box.data / "icons/hicolor");
  // A note (here about the user's own launcher) is not a failure.
  fs::remove(box.home / ".local/bin/larkspan");
  nettest::write_text(box.home / ".local/bin/larkspan", "mine");
  Outcome again = box.larkspan({"--install", "--quiet"});
  EXPECT_EQ(again.code, 0) << again.output;
  Outcome again_loud = box.larkspan({"--install", "--user"});
  EXPECT_NE(again_loud.output.find("is not a link made by Larkspan"), std::string::npos) << again_loud.output;
  Outcome gone = box.larkspan({"--uninstall", "--quiet", "--user"});
  EXPECT_EQ(gone.code, 0) << gone.output;
  EXPECT_EQ(gone.output, "");
  EXPECT_FALSE(fs::exists(box.data / "larkspan"));
  EXPECT_EQ(box.larkspan({"--uninstall", "--quiet"}).output, "");  // not installed: nothing to say

  fs::create_directories(box.dir / "outside");
  fs::create_symlink(box.dir / "outside", box.data / "larkspan");
  Outcome failed = box.larkspan({"--install", "--quiet"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.output, "Larkspan could not be installed: " + (box.data / "larkspan").string() +
                               " is a symbolic link\n");
}

// --purge takes the profile along, after asking: only yes removes it, and
// quiet removes it without asking. What the profile holds goes, links
// inside it as links; what they point at stays.
TEST(Install, PurgeAsksBeforeRemovingTheProfile) {
  DESKTOP_TOOLS_OR_SKIP();
  struct Case {
    const char* input;
    bool quiet;
    bool removed;
  };
  const Case cases[] = {
      {"n\n", false, false}, {"\n", false, false}, {"", false, false}, {"nope\n", false, false},
      {"y\n", false, true},  {"yes\n", false, true}, {"n\n", true, true},  {"", true, true},
  };
  for (const Case& c : cases) {
    Box box;
    ASSERT_EQ(box.larkspan({"--install"}).code, 0);
    fs::path profile = box.config / "larkspan";
    fs::create_directories(profile / "cache/deep");
    nettest::write_text(profile / "settings.tsv", "theme\tdark\n");
    nettest::write_text(profile / "cache/deep/entry", "x");
    nettest::write_text(box.dir / "outside", "not the profile's");
    fs::create_directory(box.dir / "outside-folder");
    nettest::write_text(box.dir / "outside-folder/kept", "kept");
    fs::create_symlink(box.dir / "outside", profile / "link");
    fs::create_symlink(box.dir / "outside-folder", profile / "cache/folder-link");
    fs::path cache = box.home / ".cache/larkspan";
    fs::create_directories(cache);
    nettest::write_text(cache / "font-index-2", "index");
    box.input = c.input;
    std::vector<std::string> args = {"--uninstall", "--purge"};
    if (c.quiet) args.push_back("--quiet");
    Outcome r = box.larkspan(args);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("Remove the profile in " + profile.string() + " too") != std::string::npos, !c.quiet)
        << r.output;
    EXPECT_FALSE(fs::exists(box.data / "larkspan")) << c.input;
    EXPECT_EQ(fs::exists(profile), !c.removed) << c.input << (c.quiet ? " quiet" : "");
    EXPECT_EQ(fs::exists(cache), !c.removed) << c.input << (c.quiet ? " quiet" : "");
    if (c.quiet) {
      EXPECT_EQ(r.output, "");
    } else if (c.removed) {
      EXPECT_NE(r.output.find("The profile in " + profile.string() + " is removed."), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("the profile is kept"), std::string::npos) << r.output;
    } else {
      EXPECT_NE(r.output.find("Larkspan is uninstalled for this user; the profile is kept."), std::string::npos)
          << r.output;
      EXPECT_EQ(nettest::read_text(profile / "cache/deep/entry"), "x");
    }
    EXPECT_EQ(nettest::read_text(box.dir / "outside"), "not the profile's");
    EXPECT_EQ(nettest::read_text(box.dir / "outside-folder/kept"), "kept");
  }
}

// A profile folder that is a link to somewhere else is the user's own
// layout: purging leaves it, and where it points, as they are.
TEST(Install, PurgeLeavesAProfileLinkAlone) {
  Box box;
  fs::create_directories(box.dir / "elsewhere");
  nettest::write_text(box.dir / "elsewhere/settings.tsv", "mine");
  fs::create_directories(box.config);
  fs::create_symlink(box.dir / "elsewhere", box.config / "larkspan");
  fs::create_directories(box.home / ".cache");
  fs::create_symlink(box.dir / "elsewhere", box.home / ".cache/larkspan");
  Outcome r = box.larkspan({"--uninstall", "--purge", "--quiet"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(fs::is_symlink(box.config / "larkspan"));
  EXPECT_TRUE(fs::is_symlink(box.home / ".cache/larkspan"));
  EXPECT_EQ(nettest::read_text(box.dir / "elsewhere/settings.tsv"), "mine");
  box.input = "y\n";
  r = box.larkspan({"--uninstall", "--purge"});
  EXPECT_NE(r.output.find((box.config / "larkspan").string() + " is a symbolic link; it was left as it is."),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(fs::is_symlink(box.config / "larkspan"));
}

// --wait-pid holds every file step back until the named process (here the
// installed copy still running) has ended, then installs over it; a
// process already gone holds nothing back.
TEST(Install, WaitPidReplacesFilesOnlyAfterTheProcessEnds) {
  DESKTOP_TOOLS_OR_SKIP();
  Box box;
  ASSERT_EQ(box.larkspan({"--install"}).code, 0);
  fs::path exe = box.data / "larkspan/larkspan";
  auto inode = [&] {
    struct stat st {};
    return ::stat(exe.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  ino_t first = inode();
  std::vector<std::string> env_text = box.env();
  pid_t running = ::fork();
  if (running == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> envp;
    for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* argv[] = {exe.c_str(), "--soak", "1000000000", nullptr};
    ::execve(exe.c_str(), const_cast<char**>(argv), envp.data());
    ::_exit(127);
  }
  std::atomic<bool> done{false};
  Outcome update;
  std::thread installer([&] {
    update = box.larkspan({"--install", "--wait-pid", std::to_string(running)}, std::nullopt, "update.log");
    done = true;
  });
  std::this_thread::sleep_for(700ms);
  EXPECT_FALSE(done) << "the install did not wait for the running copy";
  EXPECT_EQ(inode(), first) << "the program was replaced while the copy ran";
  ::kill(running, SIGKILL);
  installer.join();
  ::waitpid(running, nullptr, 0);
  EXPECT_EQ(update.code, 0) << update.output;
  EXPECT_NE(update.output.find("Waiting for process " + std::to_string(running) + " to end"), std::string::npos)
      << update.output;
  EXPECT_NE(update.output.find("Larkspan is installed for this user"), std::string::npos) << update.output;
  EXPECT_NE(inode(), first) << "the program was not replaced";
  expect_runs(box, exe);

  // The same process id once reaped is gone: nothing to wait for.
  auto started = std::chrono::steady_clock::now();
  Outcome gone = box.larkspan({"--uninstall", "--wait-pid", std::to_string(running)});
  EXPECT_EQ(gone.code, 0) << gone.output;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_EQ(gone.output.find("Waiting"), std::string::npos) << gone.output;
  EXPECT_FALSE(fs::exists(exe));
}

}  // namespace
