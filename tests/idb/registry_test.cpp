// Origins and their storage: keys and folders, the registry that shares
// databases, usage, listing, clearing; and the rule for starting transactions.
#include <gtest/gtest.h>

#include "idb/fixture.h"
#include "js/idb/registry.h"
#include "support/servers.h"

namespace {

using namespace idbtest;
using namespace js::idb;
namespace fs = std::filesystem;

TEST(IdbOrigin, DeniesOtherSchemesAndKeepsOriginsApart) {
  for (const char* denied : {"null", "about:blank", "data:", "ftp://a", "HTTP://a"}) {
    EXPECT_FALSE(origin_info(denied, fs::path("/p"))) << denied;
  }
  auto mem = origin_info("https://a.test", std::nullopt);
  ASSERT_TRUE(mem);
  // Without a base folder the key is the origin behind "mem:", which keeps it apart from the keys
  // of origins on disk, as those are paths.
  EXPECT_EQ(mem->key, "mem:https://a.test");
  EXPECT_FALSE(mem->directory);
  auto disk = origin_info("http://127.0.0.1:8080", fs::path("/p"));
  ASSERT_TRUE(disk);
  // Characters that a folder name cannot keep become an underscore and two hex digits: ":" is _3a
  // and "/" is _2f, while dots and digits stay.
  EXPECT_EQ(*disk->directory, fs::path("/p/indexeddb/http_3a_2f_2f127.0.0.1_3a8080"));
  EXPECT_EQ(disk->key, disk->directory->string());
  // Origins whose names differ only where the folder name cannot keep them
  // apart must still get folders of their own.
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"http://a:1", "http://a_1"}, {"http://a:1", "http://a/1"}, {"https://b\xC3\xBC", "https://b\xC3\xA4"}};
  // On disk the key is the folder path, so different keys here mean different folders. The last
  // pair differs only in its final UTF-8 byte.
  for (const auto& [a, b] : pairs) {
    EXPECT_NE(origin_info(a, fs::path("/p"))->key, origin_info(b, fs::path("/p"))->key) << a << " " << b;
  }
}

TEST(IdbRegistry, SharesLoadedDatabasesAndForgetsReleasedOnes) {
  Registry reg;
  const OriginInfo mem{"mem:https://a", std::nullopt};
  // The last argument says whether to create; without it a missing database is a null pointer, not
  // an error.
  EXPECT_EQ(reg.open_database(mem, "x", false).value(), nullptr);
  auto one = reg.open_database(mem, "x", true).value();
  auto two = reg.open_database(mem, "x", true).value();
  EXPECT_EQ(one, two);
  EXPECT_NE(reg.open_database(OriginInfo{"mem:https://b", std::nullopt}, "x", true).value(), one);
  // The version serves as a mark: finding 0 again below shows that a new database was made.
  one->version = 3;
  // Both handles have to go, as one left over would keep the database and its version 3 alive.
  one.reset(), two.reset();
  // An in-memory database is gone once nobody holds it.
  EXPECT_EQ(reg.open_database(mem, "x", true).value()->version, 0u);
  EXPECT_EQ(reg.next_id(), 1u);
  EXPECT_EQ(reg.next_id(), 2u);
}

TEST(IdbRegistry, ReloadsAReleasedDatabaseFromItsFile) {
  nettest::TempDir dir;
  const OriginInfo origin{dir.path().string(), dir.path()};
  Registry reg;
  {
    // The handle ends with this block; were it still held, the next open would return the loaded
    // database and the file would go unread.
    auto db = reg.open_database(origin, "x", true).value();
    ASSERT_EQ(run(*db, {change::SetVersion{2}, make_store(1, "s"), put(1, 1, "v")}), "");
  }
  auto again = reg.open_database(origin, "x", false).value();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->version, 2u);
  EXPECT_EQ(keys_of(*again, 1), std::vector<double>{1});
  // The length has to match the file after a load too, since later commits append to it. The file
  // name is the database name in hex: "x" is 78.
  EXPECT_EQ(again->file->length, fs::file_size(dir / "db-78.idb"));
}

TEST(IdbUsage, CountsFilesAndLoadedDatabases) {
  nettest::TempDir dir;
  const OriginInfo origin{dir.path().string(), dir.path()};
  Registry reg;
  EXPECT_EQ(origin_usage(reg, origin), 0u);
  // This is the file of the database "a". It is counted by size alone, so its contents need not be
  // a valid database; notes.txt does not count.
  write_bytes(dir / "db-61.idb", std::string(10000, 'x'));
  write_bytes(dir / "notes.txt", std::string(500, 'x'));
  EXPECT_EQ(origin_usage(reg, origin), 10000u);
  auto db = reg.open_database(origin, "", true).value();  // the empty name counts like any other
  apply_change(*db, make_store(1, "s"));
  apply_change(*db, put(1, 1, "abc"));
  // The key takes 9 bytes and the value 3, with 16 more for the record, so 28 in all.
  EXPECT_EQ(db->size, 9 + 3 + 16);
  EXPECT_EQ(origin_usage(reg, origin), 10000u + 28);
  // The last argument leaves one database out: without "" the file remains, without "a" the 28
  // bytes in memory.
  EXPECT_EQ(origin_usage(reg, origin, std::string("")), 10000u);
  EXPECT_EQ(origin_usage(reg, origin, std::string("a")), 28u);
  // A deleted database stops counting at once, even while a handle to it is still held.
  db->deleted = true;
  EXPECT_EQ(origin_usage(reg, origin), 10000u);
}

TEST(IdbList, ListsDatabasesWithAVersionSortedByName) {
  nettest::TempDir dir;
  const OriginInfo origin{dir.path().string(), dir.path()};
  Registry reg;
  EXPECT_EQ(list_databases(reg, origin), "[]");
  {
    // Released at the end of the block, so this one has to be listed from its file, while "a"
    // exists only in memory. Its name needs escaping in the JSON.
    auto b = reg.open_database(origin, "b\"\\\n", true).value();
    ASSERT_EQ(run(*b, {change::SetVersion{7}}), "");
  }
  auto a = reg.open_database(origin, "a", true).value();
  a->version = 2;  // loaded, no file yet
  auto zero = reg.open_database(origin, "c", true).value();  // version 0: not listed
  EXPECT_EQ(list_databases(reg, origin), "[[\"a\",2],[\"b\\\"\\\\\\u000a\",7]]");
}

TEST(IdbClear, MarksDatabasesDeletedTellsConnectionsAndRemovesTheFolder) {
  nettest::TempDir dir;
  // This is the folder that origin_info picks under the base, so clearing it covers the origin
  // opened below.
  const fs::path root = dir / "indexeddb";
  auto origin = origin_info("https://a.test", dir.path());
  Registry reg;
  auto db = reg.open_database(*origin, "x", true).value();
  ASSERT_EQ(run(*db, {change::SetVersion{1}}), "");
  auto inbox = std::make_shared<Inbox>();
  db->connections.push_back(Connection{inbox, 42});
  auto mem = reg.open_database(OriginInfo{"mem:https://a.test", std::nullopt}, "x", true).value();
  ASSERT_TRUE(fs::exists(root));
  reg.clear_all(root);
  EXPECT_TRUE(db->deleted);
  // The in-memory origin has no folder under this root, so clearing leaves it alone.
  EXPECT_FALSE(mem->deleted);
  ASSERT_EQ(inbox->size(), 1u);
  EXPECT_EQ((*inbox)[0].connection, 42u);
  EXPECT_EQ((*inbox)[0].kind, 1);
  EXPECT_FALSE(fs::exists(root));
  auto fresh = reg.open_database(*origin, "x", true).value();
  // The old handle is still held, yet the registry must not hand it out again after the clear.
  EXPECT_NE(fresh, db);
  EXPECT_EQ(fresh->version, 0u);
}

TEST(IdbStartRule, ConflictingTransactionsWaitInOrder) {
  Database db;
  enum { R = 0, W = 1, V = 2 };
  struct Step {
    uint64_t id;
    std::vector<uint32_t> scope;
    uint8_t mode;
  };
  // Dropping the list without a commit lets each case reuse the ids. The order of the steps is the
  // order in which the transactions wait.
  auto fresh = [](Database& d, const std::vector<Step>& steps) {
    d.transactions.clear();
    for (const Step& s : steps) begin(d, s.id, s.scope, s.mode, 0);
  };
  fresh(db, {{1, {1}, R}, {2, {1}, R}});
  EXPECT_TRUE(try_start(db, 1));
  EXPECT_TRUE(try_start(db, 2));
  fresh(db, {{1, {1}, W}, {2, {1}, R}, {3, {2}, R}});
  // Transaction 1 has not started either; having begun earlier on the same store is enough to hold
  // 2 back. Store 2 is free, so 3 may go.
  EXPECT_FALSE(try_start(db, 2));
  EXPECT_TRUE(try_start(db, 3));
  // First come, first served: a waiting reader blocks a later writer.
  fresh(db, {{1, {1}, W}, {2, {1}, R}, {3, {1}, W}});
  EXPECT_TRUE(try_start(db, 1));
  EXPECT_FALSE(try_start(db, 2));
  EXPECT_FALSE(try_start(db, 3));
  EXPECT_EQ(commit(db, 1, false), "");
  EXPECT_TRUE(try_start(db, 2));
  EXPECT_FALSE(try_start(db, 3));
  // Asking again about a transaction that has started still says yes.
  EXPECT_TRUE(try_start(db, 2));
  // A rollback makes way for the next one just as a commit does.
  rollback(db, 2);
  EXPECT_TRUE(try_start(db, 3));
  fresh(db, {{1, {1}, R}, {2, {}, V}, {3, {5}, R}});
  // The scope of 2 is empty, yet it waits for store 1 and holds back 3 on store 5: in this mode it
  // conflicts with every store.
  EXPECT_FALSE(try_start(db, 2));
  EXPECT_FALSE(try_start(db, 3));
  EXPECT_TRUE(try_start(db, 1));
  // An unknown id cannot start, and committing it returns an error text, where success is the
  // empty string.
  EXPECT_FALSE(try_start(db, 9));
  EXPECT_EQ(commit(db, 9, false), "InvalidStateError: The transaction has finished.");
}

TEST(IdbCommit, TheFirstCommitWritesWholeAndLaterOnesAppend) {
  nettest::TempDir dir;
  Database db;
  db.name = "f";
  db.file = DatabaseFile{dir / "f.idb", 0};
  begin(db, 1, {}, 0, 0);
  EXPECT_EQ(commit(db, 1, false), "");
  EXPECT_FALSE(fs::exists(db.file->path));  // no changes, no file
  ASSERT_EQ(run(db, {change::SetVersion{1}}), "");
  const uint64_t first = fs::file_size(db.file->path);
  // The commit is not strict this time, but the file must still have grown by the time it returns.
  ASSERT_EQ(run(db, {make_store(1, "s")}, false), "");
  EXPECT_GT(fs::file_size(db.file->path), first);
  EXPECT_EQ(fs::file_size(db.file->path), db.file->length);
  // A database without a file never touches the disk.
  Database mem;
  ASSERT_EQ(run(mem, {change::SetVersion{1}}), "");
  EXPECT_EQ(mem.version, 1u);
}

}  // namespace
