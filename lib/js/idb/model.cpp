/*
 * Applies changes to a database and returns for each an undo entry that holds what the change
 * displaced. Record changes pass through store_record and remove_record, which keep three things
 * in step: an index's entries, the store's byte count and the database size. Index changes also
 * edit the key groups held in the records, because record costs are computed from those groups.
 * Undo entries rely on finding the state their change left behind, so a log has to be unwound from
 * its end. Changes that name a missing store leave the database as it was.
 */
#include "js/idb/model.h"

#include <algorithm>
#include <iterator>

#include "base/overload.h"

namespace js::idb {
namespace {

ObjectStore* find_store(Database& db, uint32_t id) {
  auto it = db.stores.find(id);
  return it == db.stores.end() ? nullptr : &it->second;
}

Index* find_index(ObjectStore& store, uint32_t id) {
  auto it = store.indexes.find(id);
  return it == store.indexes.end() ? nullptr : &it->second;
}

// Moves both totals by the same amount, so that the database size stays the sum of its stores'
// bytes. Code that takes a whole store in or out adjusts only the database size, since the store
// carries its own count along.
void add_cost(Database& db, ObjectStore& store, int64_t delta) {
  store.bytes = uint64_t(int64_t(store.bytes) + delta);
  db.size += delta;
}

void remove_entries(ObjectStore& store, const Key& key, const Record& record) {
  for (const IndexKeys& group : record.index_keys) {
    Index* index = find_index(store, group.index);
    if (!index) continue;
    // An entry is the index key with the primary key appended, so records sharing an index key
    // have separate entries and erasing one leaves the others.
    for (const Key& k : group.keys) index->entries.erase(k + key);
  }
}

void add_entries(ObjectStore& store, const Key& key, const Record& record) {
  for (const IndexKeys& group : record.index_keys) {
    Index* index = find_index(store, group.index);
    if (!index) continue;
    for (const Key& k : group.keys) index->entries.insert(k + key);
  }
}

// Joins the groups a record has for one index into the first of them, so
// that replacing or deleting the index takes all its keys away at once.
void merge_groups(std::vector<IndexKeys>& groups) {
  for (size_t i = 0; i < groups.size(); i++) {
    // The inner index advances only when nothing is erased, because an erase shifts the next group
    // into place j. Groups 1:[a], 2:[b], 1:[c] become 1:[a, c], 2:[b].
    for (size_t j = i + 1; j < groups.size();) {
      if (groups[j].index != groups[i].index) {
        j++;
        continue;
      }
      auto& keys = groups[i].keys;
      keys.insert(keys.end(), std::make_move_iterator(groups[j].keys.begin()),
                  std::make_move_iterator(groups[j].keys.end()));
      groups.erase(groups.begin() + std::ptrdiff_t(j));
    }
  }
}

using Dropped = std::vector<std::pair<Key, std::vector<Key>>>;

// Takes every record's keys of index `id` away from the record, so that the
// record costs count only keys of live indexes (as a reload of the file does).
Dropped drop_index_keys(Database& db, ObjectStore& store, uint32_t id) {
  Dropped dropped;
  for (auto& [key, record] : store.records) {
    auto& groups = record.index_keys;
    // Looking for one group is enough, since store_record merges a record's groups for the same
    // index before storing it.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const IndexKeys& g) { return g.index == id; });
    if (it == groups.end()) continue;
    int64_t bytes = 0;
    // The sizes have to be summed before the keys are moved out below; afterwards the record would
    // no longer show what it cost.
    for (const Key& k : it->keys) bytes += int64_t(k.size());
    add_cost(db, store, -bytes);
    dropped.emplace_back(key, std::move(it->keys));
    groups.erase(it);
  }
  return dropped;
}

// Gives the records their key groups and cost back but inserts no index entries: the Index object
// put back beside this call still holds its own. The id's current groups must have been dropped
// first, or a record would end up with two groups for one index.
void restore_index_keys(Database& db, ObjectStore& store, uint32_t id, Dropped dropped) {
  for (auto& [key, keys] : dropped) {
    auto it = store.records.find(key);
    if (it == store.records.end()) continue;
    int64_t bytes = 0;
    for (const Key& k : keys) bytes += int64_t(k.size());
    add_cost(db, store, bytes);
    it->second.index_keys.push_back(IndexKeys{id, std::move(keys)});
  }
}

// Puts `index` under `id`, handing back the one it replaces with the keys
// the records lose with that one.
std::pair<std::shared_ptr<Index>, Dropped> put_index(Database& db, ObjectStore& store, uint32_t id, Index index) {
  std::shared_ptr<Index> old;
  Dropped dropped;
  if (auto it = store.indexes.find(id); it != store.indexes.end()) {
    dropped = drop_index_keys(db, store, id);
    old = std::make_shared<Index>(std::move(it->second));
    store.indexes.erase(it);
  }
  // emplace does not overwrite an existing id, so the old index has to be erased before this
  // point.
  store.indexes.emplace(id, std::move(index));
  return {std::move(old), std::move(dropped)};
}

// Returns copies of the matching keys, so the caller can erase records while going through the
// result without disturbing an iterator.
std::vector<Key> range_keys(const ObjectStore& store, const KeyRange& range) {
  std::vector<Key> keys;
  if (range_empty(range)) return keys;
  // lower_bound lands on the lower bound itself if it is present, and in_range then drops it when
  // that side is open. With keys a, b, c, d and both bounds open at b and d, the walk starts at b,
  // skips it, keeps c and breaks at d.
  auto it = range.lower.empty() ? store.records.begin() : store.records.lower_bound(range.lower);
  for (; it != store.records.end(); ++it) {
    if (!range.upper.empty() && (range.upper_open ? it->first >= range.upper : it->first > range.upper)) break;
    if (in_range(range, it->first)) keys.push_back(it->first);
  }
  return keys;
}

}  // namespace

uint64_t record_cost(const Key& key, const Record& record) {
  // A 9-byte key, a 100-byte value and two 9-byte index keys cost 9 + 100 + 16 + 18 = 143. A null
  // value counts as zero bytes.
  uint64_t cost = key.size() + (record.value ? record.value->size() : 0) + 16;
  for (const IndexKeys& group : record.index_keys) {
    for (const Key& k : group.keys) cost += k.size();
  }
  return cost;
}

std::optional<Record> store_record(Database& db, uint32_t id, const Key& key, Record record) {
  ObjectStore* store = find_store(db, id);
  if (!store) return std::nullopt;
  // Keys for an index that does not exist would have no entries yet still be counted in the cost,
  // so they go before anything is added up.
  std::erase_if(record.index_keys, [&](const IndexKeys& g) { return !find_index(*store, g.index); });
  merge_groups(record.index_keys);
  // The old record must leave before the new entries go in. If both share an index key, their
  // entry strings are identical, and removing the old one afterwards would erase the entry just
  // added.
  std::optional<Record> old = remove_record(db, id, key);
  add_entries(*store, key, record);
  // The cost is taken before the record is moved into the map, while its value and groups are
  // still there.
  add_cost(db, *store, int64_t(record_cost(key, record)));
  store->records.insert_or_assign(key, std::move(record));
  return old;
}

std::optional<Record> remove_record(Database& db, uint32_t id, const Key& key) {
  ObjectStore* store = find_store(db, id);
  if (!store) return std::nullopt;
  auto it = store->records.find(key);
  if (it == store->records.end()) return std::nullopt;
  Record old = std::move(it->second);
  store->records.erase(it);
  remove_entries(*store, key, old);
  // The cost is worked out from the record moved out of the map, whose groups are the ones counted
  // when it was stored.
  add_cost(db, *store, -int64_t(record_cost(key, old)));
  return old;
}

// Each branch changes the database and returns the entry that reverses it. A branch that finds no
// target returns Nothing or an entry with nothing to put back, so the caller can log the result
// without checking for failure.
Undo apply_change(Database& db, const Change& c) {
  return std::visit(
      base::Overload{
          [&](const change::SetVersion& s) -> Undo {
            return undo::RestoreVersion{std::exchange(db.version, s.version)};
          },
          [&](const change::SetNextId& s) -> Undo {
            return undo::RestoreNextId{std::exchange(db.next_id, s.next_id)};
          },
          [&](const change::CreateStore& s) -> Undo {
            ObjectStore store;
            store.name = s.name, store.key_path = s.key_path, store.auto_increment = s.auto_increment;
            // A store replaced under its id takes its records' bytes with it.
            std::shared_ptr<ObjectStore> old;
            if (auto it = db.stores.find(s.store); it != db.stores.end()) {
              db.size -= int64_t(it->second.bytes);
              old = std::make_shared<ObjectStore>(std::move(it->second));
              db.stores.erase(it);
            }
            db.stores.emplace(s.store, std::move(store));
            // RestoreStore first removes whatever holds the id, so this one entry both takes the
            // new store away and brings the replaced one back.
            if (old) return undo::RestoreStore{std::move(old), s.store};
            return undo::RemoveStore{s.store};
          },
          [&](const change::DeleteStore& s) -> Undo {
            auto it = db.stores.find(s.store);
            if (it == db.stores.end()) return undo::Nothing{};
            db.size -= int64_t(it->second.bytes);
            auto old = std::make_shared<ObjectStore>(std::move(it->second));
            db.stores.erase(it);
            return undo::RestoreStore{std::move(old), s.store};
          },
          [&](const change::RenameStore& s) -> Undo {
            ObjectStore* store = find_store(db, s.store);
            if (!store) return undo::Nothing{};
            return undo::RestoreStoreName{std::exchange(store->name, s.name), s.store};
          },
          [&](const change::CreateIndex& s) -> Undo {
            ObjectStore* store = find_store(db, s.store);
            if (!store) return undo::Nothing{};
            Index index;
            index.name = s.name, index.key_path = s.key_path, index.unique = s.unique;
            index.multi_entry = s.multi_entry;
            auto [old, dropped] = put_index(db, *store, s.index, std::move(index));
            // The new index starts without entries; its keys arrive through later changes to the
            // records. The replaced index and the keys dropped with it travel in the undo entry
            // together, as both are needed to rebuild the earlier state.
            return undo::RemoveIndex{s.store, s.index, std::move(old), std::move(dropped)};
          },
          [&](const change::DeleteIndex& s) -> Undo {
            ObjectStore* store = find_store(db, s.store);
            if (!store) return undo::Nothing{};
            auto it = store->indexes.find(s.index);
            if (it == store->indexes.end()) return undo::Nothing{};
            // The keys leave the records as well as the index, otherwise the store's bytes would
            // go on counting them.
            Dropped dropped = drop_index_keys(db, *store, s.index);
            auto old = std::make_shared<Index>(std::move(it->second));
            store->indexes.erase(it);
            return undo::RestoreIndex{std::move(old), s.store, s.index, std::move(dropped)};
          },
          [&](const change::RenameIndex& s) -> Undo {
            ObjectStore* store = find_store(db, s.store);
            Index* index = store ? find_index(*store, s.index) : nullptr;
            if (!index) return undo::Nothing{};
            return undo::RestoreIndexName{std::exchange(index->name, s.name), s.store, s.index};
          },
          [&](const change::PutRecord& s) -> Undo {
            if (!find_store(db, s.store)) return undo::RestoreRecord{s.key, std::nullopt, s.store};
            return undo::RestoreRecord{s.key, store_record(db, s.store, s.key, s.record), s.store};
          },
          [&](const change::DeleteRecord& s) -> Undo {
            return undo::RestoreRecord{s.key, remove_record(db, s.store, s.key), s.store};
          },
          [&](const change::DeleteRange& s) -> Undo {
            undo::RestoreRecords out{{}, s.store};
            ObjectStore* store = find_store(db, s.store);
            if (!store) return out;
            for (Key& key : range_keys(*store, s.range)) {
              // Only records actually removed are kept for the undo. The key is moved after
              // remove_record has finished using it.
              if (auto old = remove_record(db, s.store, key)) out.removed.emplace_back(std::move(key), std::move(*old));
            }
            return out;
          },
          [&](const change::SetKeyGenerator& s) -> Undo {
            ObjectStore* store = find_store(db, s.store);
            if (!store) return undo::Nothing{};
            return undo::RestoreKeyGenerator{std::exchange(store->next_key, s.next_key), s.store};
          },
          [&](const change::SetIndexKeys& s) -> Undo {
            ObjectStore* store = find_store(db, s.store);
            if (!store) return undo::Nothing{};
            auto it = store->records.find(s.key);
            if (it == store->records.end()) return undo::Nothing{};
            // Works on a copy so that store_record can still find the old record, take out its
            // entries and return it whole for the undo. The value is a shared pointer, so its
            // bytes are not duplicated.
            Record copy = it->second;
            std::erase_if(copy.index_keys, [&](const IndexKeys& g) { return g.index == s.index; });
            // An empty key list just removes the record's group for this index.
            if (!s.keys.empty()) copy.index_keys.push_back(IndexKeys{s.index, s.keys});
            return undo::RestoreRecord{s.key, store_record(db, s.store, s.key, std::move(copy)), s.store};
          },
      },
      c);
}

void apply_undo(Database& db, Undo u) {
  std::visit(base::Overload{
                 [&](undo::Nothing&) {},
                 [&](undo::RestoreVersion& r) { db.version = r.version; },
                 [&](undo::RestoreNextId& r) { db.next_id = r.next_id; },
                 [&](undo::RemoveStore& r) {
                   auto it = db.stores.find(r.store);
                   if (it == db.stores.end()) return;
                   db.size -= int64_t(it->second.bytes);
                   db.stores.erase(it);
                 },
                 [&](undo::RestoreStore& r) {
                   if (auto it = db.stores.find(r.store); it != db.stores.end()) {
                     db.size -= int64_t(it->second.bytes);
                     db.stores.erase(it);
                   }
                   db.size += int64_t(r.removed->bytes);
                   db.stores.emplace(r.store, std::move(*r.removed));
                 },
                 [&](undo::RestoreStoreName& r) {
                   if (ObjectStore* s = find_store(db, r.store)) s->name = std::move(r.name);
                 },
                 [&](undo::RemoveIndex& r) {
                   ObjectStore* s = find_store(db, r.store);
                   if (!s) return;
                   // Undoing a creation goes in order: the records lose the keys they gained for
                   // this id, the index is erased to free the id, and only then can a replaced
                   // index and its dropped keys return.
                   drop_index_keys(db, *s, r.index);
                   s->indexes.erase(r.index);
                   if (r.replaced) {
                     s->indexes.emplace(r.index, std::move(*r.replaced));
                     restore_index_keys(db, *s, r.index, std::move(r.dropped));
                   }
                 },
                 [&](undo::RestoreIndex& r) {
                   ObjectStore* s = find_store(db, r.store);
                   if (!s) return;
                   put_index(db, *s, r.index, std::move(*r.removed));
                   restore_index_keys(db, *s, r.index, std::move(r.dropped));
                 },
                 [&](undo::RestoreIndexName& r) {
                   ObjectStore* s = find_store(db, r.store);
                   if (Index* i = s ? find_index(*s, r.index) : nullptr) i->name = std::move(r.name);
                 },
                 [&](undo::RestoreRecord& r) {
                   // This removal matters when there was no previous record: the undo of a first
                   // put must leave the key absent.
                   remove_record(db, r.store, r.key);
                   if (r.previous) store_record(db, r.store, r.key, std::move(*r.previous));
                 },
                 [&](undo::RestoreRecords& r) {
                   // The store's other records stay untouched; store_record rebuilds entries and
                   // cost for each one put back.
                   for (auto& [key, record] : r.removed) store_record(db, r.store, key, std::move(record));
                 },
                 [&](undo::RestoreKeyGenerator& r) {
                   if (ObjectStore* s = find_store(db, r.store)) s->next_key = r.next_key;
                 },
             },
             u);
}

// The change is applied first and moved into the redo log last, because apply_change reads it by
// reference. With an unknown transaction the change is still applied, but nothing is logged.
void apply_logged(Database& db, uint64_t txn, Change change) {
  Undo u = apply_change(db, change);
  auto it = db.transactions.find(txn);
  if (it == db.transactions.end()) return;
  it->second.undo_log.push_back(std::move(u));
  if (db.file) it->second.redo_log.push_back(std::move(change));
}

// Goes from the newest entry to the oldest and leaves the log empty. If one key was put as A and
// then as B, the first step brings A back and the second removes it; the other way round, A would
// remain.
void undo_all(Database& db, std::vector<Undo>& log) {
  while (!log.empty()) {
    Undo u = std::move(log.back());
    log.pop_back();
    apply_undo(db, std::move(u));
  }
}

void rollback(Database& db, uint64_t txn) {
  auto it = db.transactions.find(txn);
  if (it == db.transactions.end()) return;
  // The transaction is moved out and erased before its changes are undone, so it is no longer
  // listed while the undo runs. Its redo log is discarded with the local copy. A second rollback
  // of the same id finds nothing and returns.
  Transaction t = std::move(it->second);
  db.transactions.erase(it);
  undo_all(db, t.undo_log);
}

}  // namespace js::idb
