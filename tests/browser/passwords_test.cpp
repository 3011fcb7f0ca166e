// The saved-password store: its encrypted file, the key file, and how damaged files are kept aside.
#include "browser/passwords.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/secrets.h"
#include "support/servers.h"

namespace {

namespace fs = std::filesystem;
using passwords::PasswordStore;
using passwords::SavedLogin;

SavedLogin login(std::string site, std::string user, std::string password, uint64_t created = 100) {
  SavedLogin l;
  l.site = std::move(site);
  l.username = std::move(user);
  l.password = std::move(password);
  l.created = created;
  l.last_used = created + 1;
  return l;
}

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("LOCALAPPDATA")) old_ = v;
    ::setenv("LOCALAPPDATA", (dir_.path() / "local").c_str(), 1);
    fs::create_directories(folder());
  }
  void TearDown() override { old_ ? ::setenv("LOCALAPPDATA", old_->c_str(), 1) : ::unsetenv("LOCALAPPDATA"); }

  fs::path folder() const { return dir_.path() / "profile"; }
  fs::path file(const char* name) const { return folder() / name; }
  PasswordStore fresh() const { return PasswordStore::unloaded(folder().string()); }
  std::string bytes(const char* name) const { return nettest::read_text(file(name)); }

  // A store file holding two logins.
  void save_two() {
    PasswordStore s = fresh();
    s.load();
    s.entries.push_back(login("https://a.example", "ann", "pw-one"));
    s.entries.push_back(login("http://127.0.0.1:8080", "", "pw-two"));
    ASSERT_EQ(s.save(), std::nullopt);
  }

  // A well-sealed file around any plaintext, under the profile's key.
  void seal(std::string_view plain) {
    auto key = passwords::load_key(folder().string());
    ASSERT_TRUE(key && *key);
    std::string header = "LKPW\x01";
    uint8_t nonce[12] = {7};
    auto sealed = platform::gcm_seal((*key)->bytes, nonce, {reinterpret_cast<const uint8_t*>(header.data()), 5},
                                     {reinterpret_cast<const uint8_t*>(plain.data()), plain.size()});
    std::string out = header + std::string(reinterpret_cast<char*>(nonce), 12) +
                      std::string(sealed->begin(), sealed->end());
    nettest::write_text(file("passwords.bin"), out);
  }

  nettest::TempDir dir_;
  std::optional<std::string> old_;
};

TEST_F(Store, SavedLoginsSurviveARestart) {
  PasswordStore empty = fresh();
  empty.load();
  EXPECT_FALSE(empty.notice);
  ASSERT_EQ(empty.save(), std::nullopt);
  EXPECT_EQ(fs::file_size(file("passwords.bin")), 37u);  // header, count 0, tag
  save_two();
  std::string first = bytes("passwords.bin");
  EXPECT_EQ(first.find("pw-one"), std::string::npos);
  EXPECT_EQ(fs::status(file("passwords.bin")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file("passwords.key")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  PasswordStore s = fresh();
  s.load();
  EXPECT_FALSE(s.notice);
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0].id, 1u);
  EXPECT_EQ(s.entries[1].id, 2u);
  EXPECT_EQ(s.entries[1].site, "http://127.0.0.1:8080");
  EXPECT_EQ(s.entries[1].password, "pw-two");
  EXPECT_EQ(s.entries[0].created, 100u);
  EXPECT_EQ(s.entries[0].last_used, 101u);
  // A second save of the same logins is sealed under a fresh nonce and still loads.
  ASSERT_EQ(s.save(), std::nullopt);
  EXPECT_NE(bytes("passwords.bin"), first);
  PasswordStore again = fresh();
  EXPECT_EQ(again.logins_for_site("https://a.example").size(), 1u);
  // Sites compare exactly: the port and the scheme count.
  EXPECT_TRUE(again.logins_for_site("http://127.0.0.1").empty());
  EXPECT_TRUE(again.logins_for_site("https://127.0.0.1:8080").empty());
}

TEST_F(Store, MarkUsedTouchesOnlyAKnownLogin) {
  save_two();
  auto before = fs::last_write_time(file("passwords.bin"));
  std::string bin = bytes("passwords.bin");
  PasswordStore s = fresh();
  s.mark_used(99);
  EXPECT_EQ(bytes("passwords.bin"), bin);
  s.mark_used(2);
  EXPECT_GT(s.entries[1].last_used, 1000000000u);
  EXPECT_EQ(s.entries[0].last_used, 101u);
  EXPECT_NE(bytes("passwords.bin"), bin);
  (void)before;
}

// Every damaged file ends as an empty list and a notice; the file is kept
// under a new name (never over an older kept copy) and a new save starts afresh.
TEST_F(Store, DamagedFilesAreKeptAsideAndReported) {
  struct Case {
    size_t offset;  // the byte changed; npos cuts the file to 32 bytes
    const char* error;
  };
  const Case cases[] = {
      {std::string::npos, "the file is too short"},
      {0, "it isn't a Larkspan passwords file"},
      {4, "unknown file version 0"},
      {6, "it failed authentication (wrong key, or the file was changed or damaged)"},
      {20, "it failed authentication (wrong key, or the file was changed or damaged)"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    save_two();
    std::string damaged = bytes("passwords.bin");
    if (c.offset == std::string::npos) {
      damaged.resize(32);
    } else {
      damaged[c.offset] = char(damaged[c.offset] ^ (c.offset == 4 ? 1 : 0x40));
    }
    nettest::write_text(file("passwords.bin"), damaged);
    PasswordStore s = fresh();
    s.load();
    EXPECT_TRUE(s.entries.empty());
    ++round;
    std::string kept = round == 1 ? "passwords.bin.bad" : "passwords.bin.bad." + std::to_string(round);
    EXPECT_EQ(s.notice, "Saved passwords couldn't be opened: " + std::string(c.error) + ". The file was kept as " +
                            kept + " and the list starts empty.");
    EXPECT_TRUE(s.notice_pending);
    EXPECT_FALSE(fs::exists(file("passwords.bin")));
    EXPECT_EQ(nettest::read_text(folder() / kept), damaged);
    // A login saved in the same run goes to a fresh file; the kept one stays.
    s.entries.push_back(login("https://b.example", "bob", "x"));
    ASSERT_EQ(s.save(), std::nullopt);
    PasswordStore next = fresh();
    next.load();
    EXPECT_EQ(next.entries.size(), 1u);
    EXPECT_TRUE(fs::exists(folder() / kept));
  }
}

TEST_F(Store, KeyFileProblems) {
  save_two();
  std::string key = bytes("passwords.key");
  // No key: the store file is kept aside, nothing happens to a key.
  fs::remove(file("passwords.key"));
  PasswordStore missing = fresh();
  missing.load();
  EXPECT_EQ(missing.notice, "Saved passwords couldn't be opened: the key file passwords.key is missing. The file was "
                            "kept as passwords.bin.bad and the list starts empty.");
  struct Case {
    std::string file;
    std::string error;
  };
  const Case cases[] = {
      {"LKKY\x02\x02", "the key file isn't valid"},
      {"LKK", "the key file isn't valid"},
      {std::string("LKKY\x01\x01", 6) + key.substr(6), "the key file was made on another system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    fs::remove_all(folder());
    fs::create_directories(folder());
    save_two();
    nettest::write_text(file("passwords.key"), c.file);
    // Saving with an unusable key while the store file exists writes nothing.
    PasswordStore blocked = PasswordStore::unloaded(folder().string());
    blocked.loaded = true;
    std::string bin = bytes("passwords.bin");
    EXPECT_EQ(blocked.save(), c.error);
    EXPECT_EQ(bytes("passwords.bin"), bin);
    PasswordStore s = fresh();
    s.load();
    EXPECT_EQ(s.notice, "Saved passwords couldn't be opened: " + c.error +
                            ". The file was kept as passwords.bin.bad and the list starts empty.");
    EXPECT_EQ(nettest::read_text(folder() / "passwords.key.bad"), c.file);
    EXPECT_FALSE(fs::exists(file("passwords.key")));
  }
  // Another user's protected key does not unlock.
  fs::remove_all(folder());
  fs::create_directories(folder());
  save_two();
  fs::remove_all(dir_.path() / "local");
  auto other = passwords::load_key(folder().string());
  ASSERT_FALSE(other);
  EXPECT_TRUE(other.error().starts_with("the key couldn't be unlocked ("));
}

// Two browsers starting on a new profile at once must end with one key: a
// second key would make every password saved under the first unreadable.
TEST_F(Store, MakingAKeyNeverReplacesOne) {
  auto first = passwords::create_key(folder().string());
  ASSERT_TRUE(first) << first.error();
  std::string key_file = bytes("passwords.key");
  auto second = passwords::create_key(folder().string());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->bytes, first->bytes);
  EXPECT_EQ(bytes("passwords.key"), key_file);
  // Children racing to make the key of a fresh profile (and of a fresh user
  // key beside it) all end up with the same one.
  fs::remove(file("passwords.key"));
  fs::remove_all(dir_.path() / "local");
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    pid_t child = ::fork();
    if (child == 0) {
      auto made = passwords::create_key(folder().string());
      auto loaded = passwords::load_key(folder().string());
      ::_exit(made && loaded && *loaded && (*loaded)->bytes == made->bytes ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto loaded = passwords::load_key(folder().string());
  ASSERT_TRUE(loaded && *loaded);
}

TEST_F(Store, UnreadableFileBlocksSaving) {
  fs::create_directories(file("passwords.bin"));  // a folder in the file's place
  PasswordStore s = fresh();
  s.load();
  EXPECT_TRUE(s.read_failed);
  ASSERT_TRUE(s.notice);
  EXPECT_TRUE(s.notice->starts_with("Saved passwords couldn't be read ("));
  EXPECT_TRUE(s.notice->ends_with("). New passwords won't be saved until this is fixed."));
  EXPECT_EQ(s.save(), "the passwords file couldn't be read, so it won't be overwritten");
  PasswordStore nowhere = PasswordStore::unloaded(std::nullopt);
  nowhere.load();
  EXPECT_EQ(nowhere.save(), "there's no settings folder to save to");
}

std::string field(std::string_view text) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(char(text.size() >> (8 * i)));
  return out + std::string(text);
}

std::string list_of(uint32_t count, const std::string& body) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(char(count >> (8 * i)));
  return out + body;
}

std::string entry(std::string site, std::string user = "u", std::string pw = "p") {
  return field(site) + field(user) + field(pw) + std::string(16, '\0');
}

TEST(LoginList, ParseRules) {
  struct Case {
    std::string plain;
    const char* error;  // nullptr: loads
  };
  const Case cases[] = {
      {"", "truncated list"},
      {list_of(0, ""), nullptr},
      {list_of(1, entry("https://a", std::string(16384, 'u'))), nullptr},
      {list_of(1, entry("https://a", std::string(16385, 'u'))), "field too long"},
      {list_of(50001, ""), "too many entries"},
      {list_of(50000, ""), "truncated list"},
      {list_of(1, entry("HTTPS://a")), "bad origin"},
      {list_of(1, entry("ftp://a")), "bad origin"},
      {list_of(1, entry("https://a", "\xff")), "invalid text"},
      {list_of(1, entry("https://a")) + "x", "trailing data"},
      {list_of(1, entry("https://a").substr(0, 20)), "truncated list"},
  };
  for (const Case& c : cases) {
    uint64_t id = 0;
    auto r = passwords::parse_logins(c.plain, id);
    if (c.error) {
      EXPECT_EQ(r.error(), c.error);
    } else {
      EXPECT_TRUE(r) << r.error();
    }
  }
  std::vector<SavedLogin> two = {login("https://a", "x", "y"), login("http://b", "", "z")};
  uint64_t id = 4;
  auto back = passwords::parse_logins(passwords::serialize_logins(two), id);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[1].id, 6u);
  EXPECT_EQ((*back)[1].password, "z");
}

// A file that authenticates but holds an empty list is still damaged.
TEST_F(Store, EmptyAuthenticatedPlaintextIsTruncated) {
  save_two();
  seal("");
  EXPECT_EQ(fs::file_size(file("passwords.bin")), 33u);
  PasswordStore s = fresh();
  s.load();
  ASSERT_TRUE(s.notice);
  EXPECT_TRUE(s.notice->starts_with("Saved passwords couldn't be opened: truncated list."));
}

TEST(SavedLogin, ReleasedPasswordsAreZeroed) {
  SavedLogin l = login("https://a", "u", std::string(40, 's'));
  const char* buffer = l.password.data();
  l.set_password("other");
  ASSERT_EQ(l.password.data(), buffer);  // the same buffer, reused
  EXPECT_EQ(std::string(buffer, 5), "other");
  for (size_t i = 6; i < 40; ++i) ASSERT_EQ(buffer[i], 0);
  // A short password lives inside the object: nothing of it is left once the login is released.
  alignas(SavedLogin) unsigned char storage[sizeof(SavedLogin)];
  auto* inner = new (storage) SavedLogin(login("https://a", "u", "hunter2"));
  inner->~SavedLogin();
  EXPECT_EQ(std::string_view(reinterpret_cast<char*>(storage), sizeof storage).find("hunter2"), std::string_view::npos);
}

}  // namespace
