// The installer's pieces: paths inside folders, the desktop entry, the
// default-application lists and the folders files are put into.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <filesystem>

#include "install/command.h"
#include "install/desktop.h"
#include "install/folder.h"
#include "install/install.h"
#include "support/servers.h"

namespace {

namespace fs = std::filesystem;

// Checks the installer's building blocks separately, from pure text and path functions to real
// folders, links and processes. The folder tests work in a temporary directory and judge the
// result by what is on disk, not by return values alone. Modes are read with lstat, so a link
// reports itself rather than its target, and a path that cannot be read gives 0, which matches
// none of the expected modes. Environment variables and the umask belong to the whole process, so
// the tests that change them also clear or reset them.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(IsInsideDir, ComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  // None of these paths is created here, so the answers cannot depend on what exists on disk. Dot
  // components and doubled slashes are resolved before comparing: /opt/larkspan/../other/larkspan
  // counts as /opt/other/larkspan. The root folder is the case where adding a slash to the folder
  // and comparing prefixes would go wrong.
  const Case cases[] = {
      {"/opt/larkspan/larkspan", "/opt/larkspan", true},
      {"/opt/larkspan/larkspan", "/opt/larkspan/", true},
      {"/opt/larkspan/bin/larkspan", "/opt/larkspan", true},
      {"/opt/larkspan2/larkspan", "/opt/larkspan", false},  // a longer name is another folder
      {"/opt/larkspan", "/opt/larkspan", false},            // the folder itself is not inside it
      {"/opt/larkspan/../other/larkspan", "/opt/larkspan", false},
      {"/opt/./larkspan//larkspan", "/opt/larkspan", true},
      {"/opt/LARKSPAN/larkspan", "/opt/larkspan", false},  // Linux names are case-sensitive
      {"/home/u/larkspan", "/", true},
      {"opt/larkspan/larkspan", "/opt/larkspan", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(install::is_inside_dir(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
  }
}

TEST(InstallPaths, FollowTheScopeAndItsBaseFolders) {
  nettest::TempDir dir;
  std::string home = (dir / "home").string(), data = (dir / "data").string();
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("LARKSPAN_INSTALL_ROOT", (dir / "root").c_str(), 1);
  // The environment is read on each call to create, so every setenv below changes the next result.
  // The install root is already set here but has no effect on the user scope.
  auto user = install::InstallPaths::create(install::Scope::User);
  ASSERT_TRUE(user) << user.error();
  EXPECT_EQ(user->exe, data + "/larkspan/larkspan");
  EXPECT_EQ(user->shortcut, data + "/applications/larkspan.desktop");
  EXPECT_EQ(user->launcher, home + "/.local/bin/larkspan");
  EXPECT_EQ(user->icon_dir, data + "/icons/hicolor");
  // A relative XDG_DATA_HOME does not count.
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  // The fallback is .local/share below HOME.
  EXPECT_EQ(install::InstallPaths::create(install::Scope::User)->exe, home + "/.local/share/larkspan/larkspan");
  auto all = install::InstallPaths::create(install::Scope::AllUsers);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(all->exe, (dir / "root/opt/larkspan/larkspan").string());
  EXPECT_EQ(all->shortcut, (dir / "root/usr/local/share/applications/larkspan.desktop").string());
  EXPECT_EQ(all->launcher, (dir / "root/usr/local/bin/larkspan").string());
  ::setenv("LARKSPAN_INSTALL_ROOT", "not/absolute", 1);
  // Unlike a relative XDG_DATA_HOME, which is passed over, a relative install root is an error.
  EXPECT_FALSE(install::InstallPaths::create(install::Scope::AllUsers));
  ::unsetenv("LARKSPAN_INSTALL_ROOT");
  EXPECT_EQ(install::InstallPaths::create(install::Scope::AllUsers)->exe, "/opt/larkspan/larkspan");
  ::unsetenv("HOME");
  // HOME is gone and XDG_DATA_HOME still holds the relative value, so no base folder is left for
  // the user scope.
  EXPECT_FALSE(install::InstallPaths::create(install::Scope::User));
  ::unsetenv("XDG_DATA_HOME");
}

TEST(DesktopEntry, QuotesTheExecutableAndValidates) {
  struct Case {
    const char* folder;
    const char* exec;
  };
  // A space calls for quotes, while a percent sign is doubled without them, since a single one
  // would start a field code like %U. In the last row the entry holds two backslashes before each
  // special character, written as four in the literal.
  const Case cases[] = {
      {"/opt/larkspan", "Exec=/opt/larkspan/larkspan %U\n"},
      {"/home/a b/larkspan", "Exec=\"/home/a b/larkspan/larkspan\" %U\n"},
      {"/home/100%/larkspan", "Exec=/home/100%%/larkspan/larkspan %U\n"},
      // Inside quotes '$' and '"' take a backslash, which the string escaping doubles.
      {"/home/$x\"y/larkspan", "Exec=\"/home/\\\\$x\\\\\"y/larkspan/larkspan\" %U\n"},
  };
  nettest::TempDir dir;
  for (const Case& c : cases) {
    // Only these two fields are filled in; the others keep their defaults, so the checks below
    // must not rely on them.
    install::InstallPaths p;
    p.program_dir = c.folder;
    p.exe = p.program_dir + "/larkspan";
    std::string entry = install::desktop_entry(p);
    EXPECT_NE(entry.find(c.exec), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=text/html;application/xhtml+xml;x-scheme-handler/http;x-scheme-handler/https;\n"),
              std::string::npos);
    // Without the validator the text checks above still run for every row.
    if (!nettest::have_program("desktop-file-validate")) continue;
    nettest::write_text(dir / "larkspan.desktop", entry);
    EXPECT_TRUE(nettest::run({"desktop-file-validate", (dir / "larkspan.desktop").string()}, dir / "validate.log"))
        << nettest::read_text(dir / "validate.log") << entry;
  }
}

TEST(Icon, IsAPngOfEachSize) {
  for (uint32_t size : install::icon_sizes()) {
    std::string png = install::icon_png(size);
    // The PNG signature takes 8 bytes and the header chunk's length and type 8 more, so width
    // starts at byte 16 and height at 20. Reading both needs bytes up to 23.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // PNG numbers are big-endian: 256 is stored as 00 00 01 00. Each byte goes through uint8_t
    // first, because a plain char may be signed and would spread its sign bit over the higher
    // bytes.
    auto be32 = [&](size_t at) {
      return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
             uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), size);
    EXPECT_EQ(be32(20), size);
  }
}

TEST(WithoutHandler, TakesOnlyTheBrowserOutOfTheLists) {
  struct Case {
    const char* before;
    const char* after;
  };
  // A line goes entirely when the removed handler was its only entry; otherwise the remaining
  // entries are written with a closing semicolon, even if the input had none. Lines that do not
  // name the handler keep their exact bytes, including CRLF endings.
  const Case cases[] = {
      {"[Default Applications]\ntext/html=larkspan.desktop\nimage/png=viewer.desktop\n",
       "[Default Applications]\nimage/png=viewer.desktop\n"},
      {"[Added Associations]\ntext/html=other.desktop;larkspan.desktop;\n",
       "[Added Associations]\ntext/html=other.desktop;\n"},
      {"[Default Applications]\ntext/html=larkspan.desktop;other.desktop",
       "[Default Applications]\ntext/html=other.desktop;"},
      // Removed associations are the user's own refusals and stay.
      {"[Removed Associations]\ntext/html=larkspan.desktop;\n",
       "[Removed Associations]\ntext/html=larkspan.desktop;\n"},
      // A similar name is another program.
      {"[Default Applications]\ntext/html=larkspan.desktop.bak;\n",
       "[Default Applications]\ntext/html=larkspan.desktop.bak;\n"},
      {"# mine\n[Default Applications]\r\ntext/html=a.desktop\r\n",
       "# mine\n[Default Applications]\r\ntext/html=a.desktop\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(install::without_handler(c.before, "larkspan.desktop"), c.after) << c.before;
  }
}

TEST(Folder, ReplacesLinksInsteadOfWritingThroughThem) {
  nettest::TempDir dir;
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "base" / "prog");
  nettest::write_text(dir / "outside" / "victim", "keep");
  // The link stands at the very name written below. Opening that name for writing in the ordinary
  // way would follow it and overwrite victim.
  fs::create_symlink(dir / "outside" / "victim", dir / "base" / "prog" / "larkspan");
  fs::create_symlink(dir / "outside", dir / "base" / "linked");
  auto base = install::Folder::open((dir / "base").string(), false);
  ASSERT_TRUE(base) << base.error();
  auto prog = base->child("prog", false);
  ASSERT_TRUE(prog) << prog.error();
  ASSERT_TRUE(prog->write("larkspan", "new", 0755));
  EXPECT_EQ(nettest::read_text(dir / "outside" / "victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / "base" / "prog" / "larkspan"));
  EXPECT_EQ(nettest::read_text(dir / "base" / "prog" / "larkspan"), "new");
  // A folder reached through a link is refused, created or not.
  for (bool create : {false, true}) {
    auto linked = base->child("linked", create);
    ASSERT_FALSE(linked);
    EXPECT_NE(linked.error().find("is a symbolic link"), std::string::npos) << linked.error();
  }
  // Removing a link removes the link, never its target.
  fs::create_symlink(dir / "outside" / "victim", dir / "base" / "prog" / "link");
  // The result carries a bool: true when something was removed, false when the name was not there.
  // A missing name is therefore not an error.
  EXPECT_TRUE(*prog->remove("link"));
  EXPECT_EQ(nettest::read_text(dir / "outside" / "victim"), "keep");
  EXPECT_FALSE(*prog->remove("link"));
  // Nothing is left beside the file it wrote.
  EXPECT_EQ(prog->names(), std::vector<std::string>{"larkspan"});
}

TEST(Folder, ModesIgnoreTheUmaskAndNothingIsWritableByOthers) {
  nettest::TempDir dir;
  // A mask of 0 hides nothing, while 077 would turn 0755 into 0700 and 0644 into 0600 if the modes
  // were left to the creating calls.
  for (mode_t mask : {mode_t(0), mode_t(077)}) {
    mode_t old = ::umask(mask);
    // Both rounds share one temporary directory, so each needs its own top folder. The mask is
    // printed in decimal, giving m0 and m63.
    fs::path top = dir / ("m" + std::to_string(mask));
    auto folder = install::Folder::open((top / "a" / "b").string(), true);
    ASSERT_TRUE(folder) << folder.error();
    auto child = folder->child("c", true);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->write("f", "x", 0644));
    ASSERT_TRUE(child->write("x", "x", 0755));
    ::umask(old);
    // Here a and a/b are the missing parents that open made, and they must get the same mode as
    // the folder made through child.
    for (const char* sub : {"a", "a/b", "a/b/c", "a/b/c/x"}) EXPECT_EQ(mode_of(top / sub), 0755u) << sub;
    EXPECT_EQ(mode_of(top / "a/b/c/f"), 0644u);
  }
  // A program folder that others may write is taken back when it is ours.
  fs::create_directories(dir / "open" / "prog");
  fs::permissions(dir / "open" / "prog", fs::perms::all);
  auto open = install::Folder::open((dir / "open").string(), false);
  // Opening is enough to correct the mode from 0777 to 0755; nothing is written and create is
  // false.
  ASSERT_TRUE(open->child("prog", false));
  EXPECT_EQ(mode_of(dir / "open" / "prog"), 0755u);
}

// Undone, a journal takes away the folders, files and links made through
// its folders and puts back the ones replaced; kept, it leaves no copy.
TEST(Folder, AJournalUndoesWhatItsFoldersDid) {
  for (bool undo : {true, false}) {
    nettest::TempDir dir;
    fs::create_directories(dir / "top" / "old");
    nettest::write_text(dir / "top" / "old" / "file", "before");
    fs::create_symlink("elsewhere", dir / "top" / "old" / "link");
    // The folders below are handed this journal's address, so it is declared outside their block
    // and outlives them. They are closed before it is undone or kept.
    install::Journal journal;
    {
      auto made = install::Folder::open((dir / "top" / "new" / "deep").string(), true, "", &journal);
      ASSERT_TRUE(made) << made.error();
      // No journal is passed to child. That sub and its file vanish on undo shows that a child
      // folder records into its parent's journal.
      auto sub = made->child("sub", true);
      ASSERT_TRUE(sub && sub->write("f", "x", 0644));
      auto old = install::Folder::open((dir / "top" / "old").string(), false, "", &journal);
      // The next three calls cover a replaced file, a replaced link and a name that did not exist;
      // undo must restore the first two and delete the third.
      ASSERT_TRUE(old->write("file", "after", 0644));
      ASSERT_TRUE(old->link("link", "here"));
      ASSERT_TRUE(old->write("added", "x", 0644));
    }
    if (undo) {
      journal.undo();
      EXPECT_FALSE(fs::exists(dir / "top" / "new"));
      EXPECT_EQ(nettest::read_text(dir / "top" / "old" / "file"), "before");
      EXPECT_EQ(fs::read_symlink(dir / "top" / "old" / "link"), "elsewhere");
    } else {
      journal.keep();
      EXPECT_EQ(nettest::read_text(dir / "top" / "new" / "deep" / "sub" / "f"), "x");
      EXPECT_EQ(nettest::read_text(dir / "top" / "old" / "file"), "after");
    }
    // The names are sorted because the order of a directory listing is not fixed. Comparing the
    // full list also catches a backup or temporary file left behind, whichever way the journal
    // ended.
    std::vector<std::string> names = install::Folder::open((dir / "top" / "old").string(), false)->names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, undo ? std::vector<std::string>({"file", "link"})
                          : std::vector<std::string>({"added", "file", "link"}));
  }
}

// Whoever owns the program folder may swap the program every user runs.
TEST(Folder, AnotherUsersFolderIsRefused) {
  // Only root can normally give a folder away, so other users skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a folder to another user";
  nettest::TempDir dir;
  fs::create_directories(dir / "base" / "theirs");
  ASSERT_EQ(::chown((dir / "base" / "theirs").c_str(), 65534, 65534), 0);
  auto base = install::Folder::open((dir / "base").string(), false);
  // Even with create set, an existing folder of another owner is refused, not taken over.
  auto theirs = base->child("theirs", true);
  ASSERT_FALSE(theirs);
  EXPECT_NE(theirs.error().find("belongs to another user"), std::string::npos) << theirs.error();
}

// Waiting for a copy to close is bounded: one that never ends fails the
// wait at the limit instead of holding the installer forever, and one that
// ends in time (or is already gone) passes.
TEST(WaitForExit, EndsAtTheLimit) {
  using namespace std::chrono_literals;
  // The child sleeps for 30 seconds, well past the 10 second bound below, so a wait that ignored
  // its limit and lasted until the child ended would fail the test.
  pid_t child = ::fork();
  if (child == 0) {
    ::sleep(30);
    ::_exit(0);
  }
  auto started = std::chrono::steady_clock::now();
  auto waited = install::wait_for_exit(child, 300ms);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(waited);
  EXPECT_NE(waited.error().find("did not end within"), std::string::npos) << waited.error();
  // The lower bound sits slightly under the 300 ms limit to leave room for timer rounding, and
  // shows that the wait did not give up at once.
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 10s);
  ::kill(child, SIGKILL);
  // Until waitpid collects it, a killed child keeps its process id, so the mere existence of the
  // id must not count as still running. This check has to come before the waitpid below.
  EXPECT_TRUE(install::wait_for_exit(child, 5s));  // ended, though not yet reaped
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(install::wait_for_exit(child, 5s));  // gone
}

}  // namespace
