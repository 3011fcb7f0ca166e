// IndexedDB durability: a page commits batches of records while the program
// is killed at random moments; every load afterwards finds whole batches
// only, numbered without gaps, and each run goes on from where the last
// commit that reached the disk left off.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "js/idb/file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPerBatch = 100;

const char kPage[] = R"(<!doctype html><script>
const r = indexedDB.open('dur', 1);
r.onupgradeneeded = () => r.result.createObjectStore('s');
r.onsuccess = () => {
  const db = r.result;
  const c = db.transaction('s').objectStore('s').count();
  c.onsuccess = () => {
    let batch = Math.floor(c.result / 100);
    const next = () => {
      const t = db.transaction('s', 'readwrite', {durability: batch % 2 ? 'strict' : 'relaxed'});
      const s = t.objectStore('s');
      for (let i = 0; i < 100; i++) s.put({batch, i, pad: 'x'.repeat(50)}, batch * 1000 + i);
      t.oncomplete = () => { batch++; next(); };
    };
    next();
  };
};
</script>)";

// Starts the program on the page with its own profile and kills it after `ms`.
void run_and_kill(const fs::path& dir, int ms) {
  const std::string appdata = "APPDATA=" + (dir / "appdata").string();
  const std::string url = "file://" + (dir / "page.html").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    putenv(const_cast<char*>(appdata.c_str()));
    freopen("/dev/null", "w", stderr);
    freopen("/dev/null", "w", stdout);
    execl(LARKSPAN_PROGRAM, LARKSPAN_PROGRAM, "--headless", url.c_str(), "--wait", "30", "--out",
          (dir / "x.ppm").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The number of whole batches in the database file, or -1 when a batch is
// partial, one is missing below another or the file cannot be read.
int whole_batches(const fs::path& file) {
  auto loaded = js::idb::load_database_file(file);
  if (!loaded) return -1;
  if (!loaded->db) return 0;
  auto store = loaded->db->stores.find(1);
  if (store == loaded->db->stores.end()) return 0;
  std::map<int, int> counts;
  for (const auto& [key, record] : store->second.records) {
    auto n = js::idb::key_number(key);
    if (!n) return -1;
    counts[int(*n) / 1000]++;
  }
  int expect = 0;
  for (const auto& [batch, count] : counts) {
    if (batch != expect++ || count != kPerBatch) return -1;
  }
  return int(counts.size());
}

// The number of kills: 20, or LARKSPAN_IDB_KILLS for a longer run by hand.
int kill_runs() {
  const char* n = std::getenv("LARKSPAN_IDB_KILLS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 20;
}

TEST(IdbDurability, KilledAtRandomMomentsKeepsWholeCommitsOnly) {
  char tmpl[] = "/tmp/larkspan-idb-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  std::ofstream(dir / "page.html") << kPage;
  const fs::path file = dir / "appdata/larkspan/storage/indexeddb/file_3a_2f_2f/db-647572.idb";
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delay(300, 2000);
  int last = 0;
  const int runs = kill_runs();
  for (int run = 0; run < runs; run++) {
    const int ms = delay(rng);
    run_and_kill(dir, ms);
    const int batches = whole_batches(file);
    ASSERT_GE(batches, 0) << "run " << run << " killed after " << ms << " ms";
    // What was committed in earlier runs is never lost.
    EXPECT_GE(batches, last) << "run " << run;
    last = batches;
  }
  EXPECT_GT(last, 0);
  std::printf("idb-durability: %d whole batches of %d records after %d kills\n", last, kPerBatch, runs);
  fs::remove_all(dir);
}

}  // namespace
