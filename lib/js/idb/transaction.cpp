#include "js/idb/transaction.h"

#include <algorithm>

#include "js/idb/file.h"

namespace js::idb {
namespace {

bool conflicts(const Transaction& t, const Transaction& earlier) {
  if (t.mode == 2 || earlier.mode == 2) return true;
  for (uint32_t store : t.scope) {
    if (std::find(earlier.scope.begin(), earlier.scope.end(), store) != earlier.scope.end()) {
      return t.mode != 0 || earlier.mode != 0;
    }
  }
  return false;
}

// Writes the database whole as its committed transactions left it. Memory
// also holds the changes of the transactions still under way, which must
// not reach the file before they commit: they are undone for the write and
// made again afterwards. Transactions that run side by side have made their
// changes in stores none of the others writes, so each is undone and made
// again on its own.
base::Result<void> write_committed(Database& db, DatabaseFile& file) {
  for (auto it = db.transactions.rbegin(); it != db.transactions.rend(); ++it) undo_all(db, it->second.undo_log);
  auto ok = write_database_file(file, db);
  for (auto& [id, t] : db.transactions) {
    for (const Change& c : t.redo_log) t.undo_log.push_back(apply_change(db, c));
  }
  return ok;
}

base::Result<void> persist(Database& db, DatabaseFile& file, const Transaction& t, bool strict) {
  if (file.length == 0) return write_committed(db, file);
  if (auto ok = append_changes(file, t.redo_log, strict); !ok) return ok;
  // A failed compaction leaves a valid journal behind; a later commit retries it.
  if (file.length > kCompactAbove && db.size >= 0 && file.length > 2 * uint64_t(db.size)) {
    (void)write_committed(db, file);
  }
  return {};
}

}  // namespace

void begin(Database& db, uint64_t id, std::vector<uint32_t> scope, uint8_t mode, uint64_t usage_base) {
  Transaction t;
  t.scope = std::move(scope);
  t.mode = mode;
  t.usage_base = usage_base;
  db.transactions.insert_or_assign(id, std::move(t));
}

bool try_start(Database& db, uint64_t id) {
  auto it = db.transactions.find(id);
  if (it == db.transactions.end()) return false;
  Transaction& t = it->second;
  if (t.started) return true;
  for (auto e = db.transactions.begin(); e != it; ++e) {
    if (conflicts(t, e->second)) return false;
  }
  t.started = true;
  return true;
}

std::string commit(Database& db, uint64_t id, bool strict) {
  auto it = db.transactions.find(id);
  if (it == db.transactions.end()) return "InvalidStateError: The transaction has finished.";
  Transaction t = std::move(it->second);
  db.transactions.erase(it);
  if (db.deleted || t.redo_log.empty() || !db.file) return {};
  const bool appending = db.file->length != 0;
  auto ok = persist(db, *db.file, t, strict);
  if (ok) return {};
  undo_all(db, t.undo_log);
  // The failed append could not be cut back out of the file: lay down what
  // memory holds now, so that the failed transaction never reloads.
  if (appending && db.file->length == 0) (void)write_committed(db, *db.file);
  return "UnknownError: The database could not be written: " + ok.error();
}

}  // namespace js::idb
