// The IndexedDB databases in memory: stores, records, indexes and the
// transactions under way, the changes that transactions apply and persist,
// and the undo entries that roll them back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "js/idb/key.h"
#include "js/idb/wire.h"

namespace js::idb {

// Stored value bytes, shared by a record, its undo entries and its pending change.
using Value = std::shared_ptr<const wire::Bytes>;

// The keys one record contributed to one index.
struct IndexKeys {
  uint32_t index = 0;
  std::vector<Key> keys;
};

struct Record {
  Value value;
  std::vector<IndexKeys> index_keys;
};

struct Index {
  std::string name;
  std::string key_path;  // JSON text
  std::set<std::string> entries;  // index key followed by primary key
  bool unique = false;
  bool multi_entry = false;
};

struct ObjectStore {
  std::string name;
  std::string key_path;  // JSON text
  uint64_t next_key = 1;
  std::map<Key, Record> records;
  std::map<uint32_t, Index> indexes;
  uint64_t bytes = 0;
  bool auto_increment = false;
};

struct DatabaseFile {
  std::filesystem::path path;
  uint64_t length = 0;  // bytes of valid content
};

namespace change {
struct SetVersion { uint64_t version; };
struct SetNextId { uint32_t next_id; };
struct CreateStore { uint32_t store; std::string name, key_path; bool auto_increment; };
struct DeleteStore { uint32_t store; };
struct RenameStore { uint32_t store; std::string name; };
struct CreateIndex { uint32_t store, index; std::string name, key_path; bool unique, multi_entry; };
struct DeleteIndex { uint32_t store, index; };
struct RenameIndex { uint32_t store, index; std::string name; };
struct PutRecord { uint32_t store; Key key; Record record; };
struct DeleteRecord { uint32_t store; Key key; };
struct DeleteRange { uint32_t store; KeyRange range; };
struct SetKeyGenerator { uint32_t store; uint64_t next_key; };
struct SetIndexKeys { uint32_t store, index; Key key; std::vector<Key> keys; };
}  // namespace change

using Change = std::variant<change::SetVersion, change::SetNextId, change::CreateStore, change::DeleteStore,
                            change::RenameStore, change::CreateIndex, change::DeleteIndex, change::RenameIndex,
                            change::PutRecord, change::DeleteRecord, change::DeleteRange, change::SetKeyGenerator,
                            change::SetIndexKeys>;

namespace undo {
struct Nothing {};
struct RestoreVersion { uint64_t version; };
struct RestoreNextId { uint32_t next_id; };
struct RemoveStore { uint32_t store; };
struct RestoreStore { std::shared_ptr<ObjectStore> removed; uint32_t store; };
struct RestoreStoreName { std::string name; uint32_t store; };
// `dropped`: the keys the index's records lost with it, by primary key.
struct RemoveIndex { uint32_t store, index; std::shared_ptr<Index> replaced;
                     std::vector<std::pair<Key, std::vector<Key>>> dropped; };
struct RestoreIndex { std::shared_ptr<Index> removed; uint32_t store, index;
                      std::vector<std::pair<Key, std::vector<Key>>> dropped; };
struct RestoreIndexName { std::string name; uint32_t store, index; };
struct RestoreRecord { Key key; std::optional<Record> previous; uint32_t store; };
struct RestoreRecords { std::vector<std::pair<Key, Record>> removed; uint32_t store; };
struct RestoreKeyGenerator { uint64_t next_key; uint32_t store; };
}  // namespace undo

using Undo = std::variant<undo::Nothing, undo::RestoreVersion, undo::RestoreNextId, undo::RemoveStore,
                          undo::RestoreStore, undo::RestoreStoreName, undo::RemoveIndex, undo::RestoreIndex,
                          undo::RestoreIndexName, undo::RestoreRecord, undo::RestoreRecords,
                          undo::RestoreKeyGenerator>;

// 0 readonly, 1 readwrite, 2 versionchange.
enum class Mode : uint8_t { ReadOnly = 0, ReadWrite = 1, VersionChange = 2 };

struct Transaction {
  std::vector<uint32_t> scope;
  std::vector<Undo> undo_log;
  std::vector<Change> redo_log;  // kept only for databases with a file
  uint64_t usage_base = 0;
  bool started = false;
  uint8_t mode = 0;
};

// A notice for one connection: kind 0 asks for a version change, kind 1
// says the database was deleted and the connection closed. A negative new
// version stands for none.
struct Notice {
  uint64_t connection;
  double old_version, new_version;
  uint8_t kind;
};
using Inbox = std::vector<Notice>;

struct Connection {
  std::shared_ptr<Inbox> inbox;
  uint64_t id;
};

struct Database {
  std::string name;
  uint64_t version = 0;
  std::map<uint32_t, ObjectStore> stores;
  int64_t size = 0;  // the record costs of all stores
  uint32_t next_id = 1;
  std::vector<Connection> connections;
  std::optional<DatabaseFile> file;
  std::map<uint64_t, Transaction> transactions;
  bool deleted = false;
  // The connection whose version change waits for the others to close (0:
  // none). While it waits, other realms' opens hold back instead of waiting
  // for it in turn.
  uint64_t upgrade_waiter = 0;
};

// The bytes a record counts for: key, value, 16, and its index keys.
uint64_t record_cost(const Key& key, const Record& record);
// Stores `record` under `key`, replacing (and returning) the one there; index
// entries, store bytes and database size follow. Groups for indexes the store
// lacks are left out. Nothing happens when the store is missing.
std::optional<Record> store_record(Database& db, uint32_t store, const Key& key, Record record);
// Removes the record under `key` with its index entries and cost.
std::optional<Record> remove_record(Database& db, uint32_t store, const Key& key);

Undo apply_change(Database& db, const Change& change);
void apply_undo(Database& db, Undo undo);
// Applies a change made by transaction `txn`, keeping its undo entry and, for
// a database with a file, the change to persist at commit.
void apply_logged(Database& db, uint64_t txn, Change change);
// Removes transaction `txn` and undoes its changes, last first.
void rollback(Database& db, uint64_t txn);
void undo_all(Database& db, std::vector<Undo>& log);

}  // namespace js::idb
