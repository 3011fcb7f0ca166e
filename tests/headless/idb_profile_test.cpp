// IndexedDB over one profile and several runs of the program: a database
// file holds committed changes only, whatever ran beside the commit that
// wrote it, and a file that cannot be read is never taken for a new
// database.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "js/idb/file.h"

namespace {

namespace fs = std::filesystem;

// A profile folder with pages to open in it.
struct Profile {
  fs::path dir;
  Profile() {
    char tmpl[] = "/tmp/larkspan-idbprofile-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~Profile() {
    std::error_code ec;
    fs::permissions(database("z"), fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  fs::path database(const std::string& name) const {
    return dir / "appdata/larkspan/storage/indexeddb/file_3a_2f_2f" / (js::idb::database_file_name(name) + ".idb");
  }
  std::string page(const std::string& name, const std::string& script) const {
    std::ofstream(dir / name) << "<!doctype html><script>" << script << "</script>";
    return "file://" + (dir / name).string();
  }
};

// Starts the program with the profile; its standard error goes to `log`.
pid_t start(const Profile& p, const std::string& url, const char* wait, const fs::path& log) {
  const std::string appdata = "APPDATA=" + (p.dir / "appdata").string();
  std::vector<std::string> args = {LARKSPAN_PROGRAM, "--headless", url, "--wait", wait, "--console", "--out",
                                   (p.dir / "x.ppm").string()};
  pid_t pid = fork();
  if (pid == 0) {
    putenv(const_cast<char*>(appdata.c_str()));
    freopen(log.c_str(), "w", stderr);
    freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the program to its end: the console lines of the page.
std::string run_to_end(const Profile& p, const std::string& url) {
  const fs::path log = p.dir / "log.txt";
  pid_t pid = start(p, url, "10", log);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string out;
  const std::string text = read_text(log);
  for (size_t at = 0; (at = text.find("console Info: ", at)) != std::string::npos;) {
    size_t end = text.find('\n', at);
    out += text.substr(at + 14, end - at - 14) + ";";
    at = end;
  }
  return out;
}

// Whether `done` holds within `seconds`, tested every 20 ms.
bool wait_for(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The page of the second run: what the database holds, or the open's error.
const char kReader[] = R"(
const r = indexedDB.open('z', 1);
r.onupgradeneeded = () => console.log('upgradeneeded ' + r.transaction.mode);
r.onerror = () => console.log('error ' + r.error.name);
r.onsuccess = () => {
  const t = r.result.transaction(['a', 'b']);
  const keys = t.objectStore('b').getAllKeys(), done = t.objectStore('a').get(2);
  t.oncomplete = () => console.log('b holds [' + keys.result + '], a holds ' + done.result);
};
)";

// The first run commits in store "a" while a transaction of store "b" has
// put a record and goes on: the commits grow the file past 1 MiB and the
// last compacts it. The program is killed with "b" still under way; the
// next run must not find its record, nor may the file hold it.
TEST(IdbProfile, ACompactionWhileAnotherTransactionRunsKeepsItsChangesOut) {
  Profile p;
  const std::string writer = p.page("writer.html", R"(
const r = indexedDB.open('z', 1);
r.onupgradeneeded = () => { r.result.createObjectStore('a'); r.result.createObjectStore('b'); };
r.onsuccess = () => {
  const db = r.result;
  const b = db.transaction('b', 'readwrite').objectStore('b');
  b.put('never committed', 1);
  const spin = () => { b.get(1).onsuccess = spin; };
  spin();
  let n = 0;
  const next = () => {
    const t = db.transaction('a', 'readwrite'), a = t.objectStore('a');
    a.put('x'.repeat(400000) + n, 1);
    if (n === 3) a.put('done', 2);
    t.oncomplete = () => { if (++n < 4) next(); };
  };
  next();
};
)");
  const fs::path file = p.database("z");
  pid_t pid = start(p, writer, "30", p.dir / "writer.txt");
  const bool committed = wait_for([&] {
    auto loaded = js::idb::load_database_file(file);
    if (!loaded || !loaded->db || !loaded->db->stores.contains(1)) return false;
    return loaded->db->stores.at(1).records.size() == 2;
  }, 20);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(committed) << read_text(p.dir / "writer.txt");
  // The file was compacted: it is no longer the journal of four commits.
  EXPECT_LT(fs::file_size(file), 1000000u);
  auto loaded = js::idb::load_database_file(file).value();
  ASSERT_TRUE(loaded.db);
  EXPECT_TRUE(loaded.db->stores.at(2).records.empty());

  EXPECT_EQ(run_to_end(p, p.page("reader.html", kReader)), "b holds [], a holds done;");
}

// A database file that is there but cannot be read fails the open with an
// UnknownError (no upgrade starts over it as if it were new) and is left as
// it was.
TEST(IdbProfile, AFileThatCannotBeReadFailsTheOpenAndStays) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> table = {
      {"folder in its place", [](const fs::path& f) { fs::create_directory(f); }},
      {"link that loops", [](const fs::path& f) { fs::create_symlink(f.filename(), f); }},
      {"database without permission", [](const fs::path& f) { fs::permissions(f, fs::perms::none); }},
  };
  for (const auto& [what, make] : table) {
    Profile p;
    const std::string reader = p.page("reader.html", kReader);
    const fs::path file = p.database("z");
    const bool denied = std::string(what) == "database without permission";
    if (denied) {
      if (::geteuid() == 0) continue;  // root reads it all the same
      const std::string writer = p.page("writer.html", R"(
const r = indexedDB.open('z', 1);
r.onupgradeneeded = () => { r.result.createObjectStore('a').put('done', 2); r.result.createObjectStore('b'); };
r.onsuccess = () => console.log('written');
)");
      ASSERT_EQ(run_to_end(p, writer), "written;");
    } else {
      fs::create_directories(file.parent_path());
    }
    make(file);
    EXPECT_EQ(run_to_end(p, reader), "error UnknownError;") << what;
    ASSERT_TRUE(fs::exists(fs::symlink_status(file))) << what;
    if (denied) {
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(run_to_end(p, reader), "b holds [], a holds done;") << what;
    } else {
      EXPECT_EQ(fs::is_directory(fs::symlink_status(file)), std::string(what) == "folder in its place") << what;
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(file)), std::string(what) == "link that loops") << what;
    }
  }
}

// A database file damaged in its first frame holds nothing readable: the
// next open moves it aside, says so on the console and upgrades a new
// database, leaving the copy as it was.
TEST(IdbProfile, ADamagedFileIsMovedAsideAndTheConsoleTold) {
  Profile p;
  const std::string writer = p.page("writer.html", R"(
const r = indexedDB.open('z', 1);
r.onupgradeneeded = () => { r.result.createObjectStore('a').put('done', 2); r.result.createObjectStore('b'); };
r.onsuccess = () => console.log('written');
)");
  ASSERT_EQ(run_to_end(p, writer), "written;");
  const fs::path file = p.database("z");
  std::string bytes = read_text(file);
  ASSERT_GT(bytes.size(), 30u);
  bytes[22] = char(bytes[22] ^ 0x5A);
  std::ofstream(file, std::ios::binary) << bytes;
  EXPECT_EQ(run_to_end(p, p.page("reader.html", kReader)), "upgradeneeded versionchange;");
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-")) copies.push_back(entry.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_text(copies[0]), bytes);
  const std::string log = read_text(p.dir / "log.txt");
  EXPECT_NE(log.find("console Error: IndexedDB database \"z\": its file " + file.string() +
                     " is damaged and nothing in it could be read; it was moved to " + copies[0].string()),
            std::string::npos)
      << log;
}

}  // namespace
