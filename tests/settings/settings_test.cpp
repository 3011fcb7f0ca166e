/*
 * Checks how browser settings are parsed, kept and saved, and where the profile folder that holds
 * them comes from. Text reaches a Settings object through load, read_text or apply_pair, and
 * values that do not fit leave what was there before. Saving is followed through to the bytes, the
 * file mode and the old file's survival when a write fails. The profile tests steer the folder
 * lookup through environment variables, which are shared by the whole process, so they put the old
 * values back.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "settings/profile.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path dir;
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so the template must be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/larkspan-settings-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
  std::string file(const std::string& name) const { return (dir / name).string(); }
};

// The temporary stream closes at the end of the statement, so the whole text is in the file before
// a test loads it.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(Settings, DefaultsSaveExactlyElevenLines) {
  TempDir t;
  settings::Settings s = settings::Settings::load(t.file("settings.tsv"));
  s.save();
  // There is no password_never line, because the list of sites starts empty.
  EXPECT_EQ(*base::read_file(t.file("settings.tsv")),
            "engine\tduckduckgo\nstartup\trestore\nshields\t1\ngpc\t1\nhttp2\t1\nhttp3\t0\n"
            "memory_saver\tbalanced\nreader_theme\tlight\nreader_size\t19\npasswords\t1\ntheme\tsystem\n");
  struct stat st{};
  ASSERT_EQ(::stat(t.file("settings.tsv").c_str(), &st), 0);
  // Owner read and write only. The next check makes sure the temporary sibling used for writing
  // does not stay behind.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(t.file("settings.tsv.tmp")));
}

TEST(Settings, ApplyPairAcceptsOnlyExactValues) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  };
  // Words must match in exact lower case, while numbers are looser: "+20" and "020" both read as
  // 20. For the reader size, 28 is the largest accepted value and 13 and 29 are refused. Sites for
  // password_never do not come in this way; they have their own add method.
  const Case cases[] = {
      {"shields", "ON", false},  {"shields", " 1", false}, {"shields", "off", true},
      {"reader_size", "13", false}, {"reader_size", "+20", true}, {"reader_size", "020", true},
      {"reader_size", "28", true}, {"reader_size", "29", false}, {"reader_size", "-20", false},
      {"reader_size", "+", false}, {"reader_size", "99999999999", false},
      {"engine", "Google", false}, {"engine", "google", true}, {"theme", "dark", true},
      {"password_never", "https://a.example", false}, {"unknown", "1", false},
      {"startup", "newtab", true}, {"memory_saver", "maximum", true}, {"reader_theme", "sepia", true},
  };
  for (const auto& c : cases) {
    // A fresh object for each case keeps an earlier accepted value from affecting the next.
    settings::Settings s;
    EXPECT_EQ(s.apply_pair(c.key, c.value), c.accepted) << c.key << "=" << c.value;
  }
  settings::Settings s;
  EXPECT_TRUE(s.apply_pair("reader_size", "020"));
  EXPECT_EQ(s.reader_size, 20u);
  EXPECT_TRUE(s.apply_pair("reader_size", "20")) << "the current value still answers true";
  EXPECT_FALSE(s.apply_pair("reader_size", "13"));
  // The refused 13 is neither stored nor clamped, so the earlier 20 stays.
  EXPECT_EQ(s.reader_size, 20u);
}

TEST(Settings, ReadsFileLineByLine) {
  settings::Settings s;
  s.read_text(
      "engine\tgoogle\r\ntheme\tlight\r\ntheme\tdark\r\nshields\tON\r\npassword_never\r\n"
      "password_never\thttps://a.example\npassword_never\thttps://a.example\n"
      "password_never\thttps://a b.example\npassword_never\tftp://x\nhttp3\ttrue\n");
  // Carriage returns before the newline are dropped, or "google" would not match. Of the two theme
  // lines the later wins, and the refused "ON" leaves shields at its default of on.
  EXPECT_EQ(s.engine, 2);
  EXPECT_EQ(s.theme, settings::Theme::Dark);
  EXPECT_TRUE(s.shields);
  EXPECT_TRUE(s.http3);
  // Five password_never lines leave one site: one has no value, one repeats a site, one has a
  // space inside and one is not http or https.
  ASSERT_EQ(s.password_never.size(), 1u);
  EXPECT_EQ(s.password_never[0], "https://a.example");
}

TEST(Settings, PasswordNeverSiteRules) {
  settings::Settings s;
  // The scheme takes 8 bytes, so 8 + 503 = 511 is the longest site accepted and one more byte is
  // refused.
  EXPECT_TRUE(s.add_password_never("https://" + std::string(503, 'a')));  // 511 bytes
  EXPECT_FALSE(s.add_password_never("https://" + std::string(504, 'b')));  // 512 bytes
  // The literal is split because a hex escape takes every hex digit after it, and "b" would become
  // part of \xA0.
  EXPECT_FALSE(s.add_password_never("https://a\xC2\xA0" "b"));            // no-break space
  EXPECT_FALSE(s.add_password_never("https://a\xE3\x80\x80"));            // ideographic space
  EXPECT_FALSE(s.add_password_never("HTTPS://a"));
  EXPECT_TRUE(s.add_password_never("http://b"));
}

TEST(Settings, RoundTripAndDamagedFiles) {
  TempDir t;
  std::string path = t.file("settings.tsv");
  settings::Settings s = settings::Settings::load(path);
  s.apply_pair("engine", "ecosia");
  s.apply_pair("startup", "newtab");
  s.apply_pair("gpc", "0");
  s.apply_pair("reader_size", "27");
  s.add_password_never("https://x.example");
  s.save();
  settings::Settings back = settings::Settings::load(path);
  EXPECT_EQ(back.to_text(), s.to_text());

  // Binary junk and an oversized file leave the defaults.
  write(path, std::string("\0\xff\t\t\n\n", 6));
  // The explicit length of 6 is what keeps the text from ending at its leading zero byte.
  EXPECT_EQ(settings::Settings::load(path).to_text(), settings::Settings().to_text());
  write(path, "engine\tbing\n" + std::string(2 << 20, 'x'));
  // The valid engine line comes before the filler, yet it is not applied: a file this large is
  // refused whole, not cut short.
  EXPECT_EQ(settings::Settings::load(path).engine, 0);
  // No profile folder: nothing written.
  settings::Settings none = settings::Settings::load(std::nullopt);
  none.save();
}

TEST(Settings, WriteFailureKeepsOldFile) {
  TempDir t;
  std::string path = t.file("settings.tsv");
  write(path, "engine\tbing\n");
  fs::create_directory(path + ".tmp");  // the temporary sibling cannot be created
  // A folder with something in it also withstands a plain remove, so save cannot clear the path
  // and go on.
  fs::create_directory(path + ".tmp/x");
  settings::Settings s = settings::Settings::load(path);
  s.apply_pair("engine", "brave");
  s.save();
  // The new text goes to the sibling first, so a failure there leaves the real file untouched.
  EXPECT_EQ(*base::read_file(path), "engine\tbing\n");
}

TEST(Profile, DataDirFromAppdataIsPrivate) {
  TempDir t;
  const char* old = std::getenv("APPDATA");
  // The value is copied because setenv may invalidate the pointer from getenv. Later the pointer
  // only tells whether the variable was set at all, since unset and empty are different states.
  std::string saved = old ? old : "";
  ::setenv("APPDATA", t.dir.c_str(), 1);
  auto dir = settings::data_dir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, t.file("larkspan"));
  struct stat st{};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(*settings::profile_file(dir, "history.tsv"), *dir + "/history.tsv");
  EXPECT_FALSE(settings::profile_file(std::nullopt, "history.tsv"));
  if (old) ::setenv("APPDATA", saved.c_str(), 1); else ::unsetenv("APPDATA");
}

// APPDATA or XDG_CONFIG_HOME may name folders that do not exist yet: they
// are made, each owner-only; a profile that cannot be written is reported.
TEST(Profile, MissingBaseFoldersAreMadeAndUnwritableOnesReported) {
  TempDir t;
  // Restoring in the destructor also covers a failed ASSERT, which returns from the test early.
  // Both guards are declared after the temporary folder, so the variables are back before it is
  // deleted.
  struct Env {
    const char* name;
    std::optional<std::string> old;
    explicit Env(const char* n) : name(n) {
      if (const char* v = std::getenv(n)) old = v;
    }
    ~Env() { old ? ::setenv(name, old->c_str(), 1) : ::unsetenv(name); }
  } appdata("APPDATA"), xdg("XDG_CONFIG_HOME");
  // APPDATA is cleared at the start of each pass, so the second pass has to find its folder
  // through XDG_CONFIG_HOME.
  for (const char* variable : {"APPDATA", "XDG_CONFIG_HOME"}) {
    ::unsetenv("APPDATA");
    std::string base = t.file(std::string(variable) + "/not/yet");
    ::setenv(variable, base.c_str(), 1);
    auto dir = settings::data_dir();
    ASSERT_TRUE(dir) << variable;
    EXPECT_EQ(*dir, base + "/larkspan");
    // Only the temporary folder existed before, so all four levels below it were made by data_dir,
    // and each one must be private, not just the last.
    for (const std::string& folder : {t.file(variable), t.file(std::string(variable) + "/not"), base, *dir}) {
      struct stat st{};
      ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_FALSE(settings::profile_problem()) << variable;
  }
  // A base that is a file: no folder, and the user is told.
  ::unsetenv("XDG_CONFIG_HOME");
  std::ofstream(t.file("plain")) << "x";
  ::setenv("APPDATA", t.file("plain").c_str(), 1);
  EXPECT_FALSE(settings::data_dir());
  auto problem = settings::profile_problem();
  ASSERT_TRUE(problem);
  EXPECT_TRUE(problem->starts_with("Your profile can't be saved (")) << *problem;
  EXPECT_NE(problem->find(t.file("plain")), std::string::npos) << *problem;
  // A folder the user cannot write is still read, and reported (root writes anywhere).
  if (::geteuid() != 0) {
    ::setenv("APPDATA", t.file("locked").c_str(), 1);
    // This call makes the folder while it can still be written, so that chmod has something to
    // lock. Mode 0500 lets the owner list and enter it but not create files.
    ASSERT_TRUE(settings::data_dir());
    ::chmod(t.file("locked/larkspan").c_str(), 0500);
    // The path is still returned, so saved data stays readable; the failure to write is told
    // separately by profile_problem.
    EXPECT_TRUE(settings::data_dir());
    ASSERT_TRUE(settings::profile_problem());
    EXPECT_NE(settings::profile_problem()->find("cannot write to"), std::string::npos);
    ::chmod(t.file("locked/larkspan").c_str(), 0700);
  }
}

}  // namespace
