// Changes and their undo: aborting brings records, index entries, store
// bytes and database size back; sizes stay true across a reload of the file.
#include <gtest/gtest.h>

#include "idb/fixture.h"
#include "support/servers.h"

namespace {

using namespace idbtest;
using namespace js::idb;
namespace fs = std::filesystem;

// A database with store 1 (index 2 over it) and two records.
Database sample() {
  // These changes go through apply_change outside any transaction, so they are the starting point
  // that a later rollback returns to, not part of what it undoes. The next id is 3 because the
  // store and the index take 1 and 2.
  Database db;
  db.name = "m";
  apply_change(db, change::SetNextId{3});
  apply_change(db, make_store(1, "s"));
  apply_change(db, change::CreateIndex{1, 2, "i", "\"x\"", false, false});
  apply_change(db, put(1, 1, "one", {IndexKeys{2, {str(u"a")}}}));
  apply_change(db, put(1, 2, "two", {IndexKeys{2, {str(u"b"), str(u"c")}}}));
  return db;
}

// What a database holds, as one comparable text.
std::string snapshot(const Database& db) {
  // The counters are included beside the contents, so an undo that brings the records back but
  // leaves a size, next id or next key changed still shows up as a difference.
  std::string out = "v" + std::to_string(db.version) + " n" + std::to_string(db.next_id) + " size" +
                    std::to_string(db.size);
  for (const auto& [id, s] : db.stores) {
    out += " |store " + std::to_string(id) + " " + s.name + " bytes" + std::to_string(s.bytes) + " next" +
           std::to_string(s.next_key);
    for (const auto& [k, r] : s.records) {
      // The result of key_number is dereferenced unchecked, so a snapshot works only for stores
      // whose records all have number keys.
      out += " rec" + std::to_string(*key_number(k)) + "=" + std::string(r.value->begin(), r.value->end());
    }
    for (const auto& [iid, i] : s.indexes) {
      out += " idx" + std::to_string(iid) + " " + i.name + ":" + std::to_string(i.entries.size());
      for (const auto& e : i.entries) out += "[" + e + "]";
    }
  }
  return out;
}

// Counts afresh from the records, as a check on the running total that each change adjusts in
// ObjectStore::bytes.
uint64_t bytes_sum(const ObjectStore& s) {
  uint64_t n = 0;
  for (const auto& [k, r] : s.records) n += record_cost(k, r);
  return n;
}

TEST(IdbUndo, AbortRestoresWhatEachChangeDid) {
  const std::vector<std::pair<const char*, std::vector<Change>>> table = {
      {"create store, put, delete store", {make_store(5, "t"), put(5, 1, "x"), put(5, 2, "y"),
                                           change::DeleteStore{5}, change::SetNextId{9}}},
      {"delete a store with records", {change::DeleteStore{1}}},
      {"put over a key", {put(1, 1, "new", {IndexKeys{2, {str(u"z")}}})}},
      {"put a new key", {put(1, 3, "three", {IndexKeys{2, {str(u"a")}}})}},
      {"delete a range", {change::DeleteRange{1, KeyRange{num(1), num(2), false, false}}}},
      {"empty ranges", {change::DeleteRange{1, KeyRange{num(2), num(1), false, false}},
                        change::DeleteRange{1, KeyRange{num(1), num(1), true, false}}}},
      {"rename twice", {change::RenameStore{1, "a"}, change::RenameStore{1, "b"}, change::RenameIndex{1, 2, "c"}}},
      {"delete an index", {change::DeleteIndex{1, 2}}},
      {"replace an index", {change::CreateIndex{1, 2, "again", "\"y\"", true, false}}},
      {"replace a store", {make_store(1, "fresh")}},
      {"index keys", {change::SetIndexKeys{1, 2, num(1), {str(u"q")}}, change::SetIndexKeys{1, 2, num(2), {}}}},
      {"version and generator", {change::SetVersion{4}, change::SetKeyGenerator{1, 50}}},
  };
  for (const auto& [what, changes] : table) {
    // Every row gets its own database, so that no row depends on what an earlier one left behind.
    Database db = sample();
    const std::string before = snapshot(db);
    begin(db, 1, {}, 2, 0);
    // apply_logged is used here because rollback needs the undo kept under the transaction's id.
    for (const Change& c : changes) apply_logged(db, 1, c);
    // Undo has to run from the last change to the first. In "rename twice" the store goes from s
    // to a to b; putting back s and then a would leave it named a.
    rollback(db, 1);
    EXPECT_EQ(snapshot(db), before) << what;
    EXPECT_TRUE(db.transactions.empty());
  }
}

TEST(IdbUndo, AnEmptyRangeRemovesNothing) {
  Database db = sample();
  // With crossed bounds, looking up the lower one lands beyond the upper one, so erasing from one
  // to the other would run past the end of the range.
  apply_change(db, change::DeleteRange{1, KeyRange{num(2), num(1), false, false}});
  apply_change(db, change::DeleteRange{1, KeyRange{num(1), num(1), false, true}});
  EXPECT_EQ(keys_of(db, 1), (std::vector<double>{1, 2}));
  // A real range for contrast: the open lower side keeps 1, and without an upper bound everything
  // after it goes.
  apply_change(db, change::DeleteRange{1, KeyRange{num(1), "", true, true}});
  EXPECT_EQ(keys_of(db, 1), (std::vector<double>{1}));
}

TEST(IdbRecords, IndexEntriesFollowRecords) {
  Database db = sample();
  // The reference is taken once and read after each change, which relies on put and delete editing
  // the entries of this index in place.
  const Index& index = db.stores.at(1).indexes.at(2);
  // An entry is the index key followed directly by the record's key. Records that share an index
  // key thus get separate entries, next to each other in key order.
  EXPECT_EQ(index.entries, (std::set<std::string>{str(u"a") + num(1), str(u"b") + num(2), str(u"c") + num(2)}));
  // Putting over key 2 must drop its old entries b and c as well as add a; otherwise the index
  // would still lead to the record by keys it no longer has.
  apply_change(db, put(1, 2, "two", {IndexKeys{2, {str(u"a")}}}));
  EXPECT_EQ(index.entries, (std::set<std::string>{str(u"a") + num(1), str(u"a") + num(2)}));
  apply_change(db, change::DeleteRecord{1, num(1)});
  EXPECT_EQ(index.entries, (std::set<std::string>{str(u"a") + num(2)}));
  EXPECT_EQ(db.stores.at(1).bytes, bytes_sum(db.stores.at(1)));
  // There is one store, so its bytes are the whole database size. The cast is needed because the
  // size is signed and the bytes are not.
  EXPECT_EQ(db.size, int64_t(db.stores.at(1).bytes));
}

// A reload of the file recomputes the size from what the file holds; the
// size in memory must have been the same all along.
TEST(IdbSizes, StayTrueAcrossAReload) {
  // A record may carry keys for an index that does not exist, as with index 7 here. Whatever it
  // costs must come out the same when the change is applied and when the file is read.
  const std::vector<std::pair<const char*, std::vector<Change>>> table = {
      {"store replaced under its id", {make_store(1, "again")}},
      {"index deleted", {change::DeleteIndex{1, 2}}},
      {"index replaced under its id", {change::CreateIndex{1, 2, "new", "\"y\"", false, true}}},
      {"keys for a missing index", {put(1, 3, "three", {IndexKeys{7, {str(u"zz")}}})}},
      {"store deleted", {change::DeleteStore{1}}},
      // A damaged file may give a record two groups of keys for one index.
      {"index replaced after a record with two groups for it",
       {put(1, 3, "three", {IndexKeys{2, {str(u"d")}}, IndexKeys{2, {str(u"e")}}}),
        change::CreateIndex{1, 2, "new", "\"y\"", false, true}}},
      {"index deleted after a record with two groups for it",
       {put(1, 3, "three", {IndexKeys{2, {str(u"d")}}, IndexKeys{2, {str(u"e")}}}), change::DeleteIndex{1, 2}}},
  };
  for (const auto& [what, changes] : table) {
    nettest::TempDir dir;
    Database db = sample();
    db.file = DatabaseFile{dir / "m.idb", 0};
    // The first commit writes the file whole, so this one gets it out of the way and the row's
    // changes below are appended and later replayed one by one.
    ASSERT_EQ(run(db, {change::SetVersion{1}}), "");
    ASSERT_EQ(run(db, changes), "") << what;
    // Replaying the appended changes, and reading a file written whole (as
    // compaction does), both give the size held in memory.
    DatabaseFile whole{dir / "whole.idb", 0};
    // This file is made from the final state in memory, so it holds none of the steps that led
    // there.
    ASSERT_TRUE(write_database_file(whole, db));
    for (const fs::path& p : {db.file->path, whole.path}) {
      auto loaded = load_database_file(p).value();
      ASSERT_TRUE(loaded.db) << what;
      EXPECT_EQ(loaded.db->size, db.size) << what << " " << p;
      EXPECT_EQ(snapshot(*loaded.db), snapshot(db)) << what << " " << p;
    }
    // "store deleted" leaves no stores, so there the size must be back at exactly 0.
    int64_t stores = 0;
    for (const auto& [id, s] : db.stores) stores += int64_t(s.bytes);
    EXPECT_EQ(db.size, stores) << what;
    // The sum above ties the size only to the store totals, which could be wrong along with it;
    // this ties the totals to the records.
    for (const auto& [id, s] : db.stores) EXPECT_EQ(s.bytes, bytes_sum(s)) << what;
  }
}

TEST(IdbSizes, AFileReplayingCreatePutDeleteHasNoSize) {
  Database db;
  db.name = "z";
  nettest::TempDir dir;
  db.file = DatabaseFile{dir / "z.idb", 0};
  ASSERT_EQ(run(db, {change::SetVersion{1}}), "");
  // All three changes are in one commit, so replay adds the cost of the record, 9 + 1 + 16 = 26,
  // and must take it off again with the store.
  ASSERT_EQ(run(db, {make_store(1, "s"), put(1, 1, "x"), change::DeleteStore{1}}), "");
  auto loaded = load_database_file(db.file->path).value();
  ASSERT_TRUE(loaded.db);
  EXPECT_TRUE(loaded.db->stores.empty());
  EXPECT_EQ(loaded.db->size, 0);
}

}  // namespace
