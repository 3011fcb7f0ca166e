// Reading and writing records of a database: sources (a store or an index),
// bounds over record keys and index entries, range walks, the unique-index
// check, record writes with the quota and key generator, and cursor steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "js/idb/model.h"

namespace js::idb {

struct Source {
  ObjectStore* store = nullptr;
  const Index* index = nullptr;  // none: the store itself
  uint32_t store_id = 0;
};
// The store or index named by `id`, or the error text.
std::variant<Source, std::string> resolve_source(Database& db, uint32_t id);

struct Bound {
  enum Kind { Unbounded, Included, Excluded } kind = Unbounded;
  std::string key;
};
struct Bounds {
  Bound lower, upper;
};
// Range flags: 1 lower open, 2 upper open.
Bounds store_bounds(const Key& lo, const Key& hi, int flags);
Bounds index_bounds(const Key& lo, const Key& hi, int flags);
Bound tighter_lower(const Bound& a, const Bound& b);
Bound tighter_upper(const Bound& a, const Bound& b);
bool bounds_empty(const Bounds& b);

// A record a range walk meets: its key in the source (the index key, or the
// primary key for a store), its primary key and its value.
struct Match {
  Key key, primary;
  Value value;
};
// The matches of the range in `direction` (0 next, 1 nextunique, 2 prev,
// 3 prevunique; a unique walk keeps the lowest primary key of each index
// key), at most `limit` (0: all).
std::vector<Match> collect_matches(const Source& s, const Key& lo, const Key& hi, int flags, int direction,
                                   uint64_t limit);
uint64_t count_range(const Source& s, const Key& lo, const Key& hi, int flags);

// Fails with the error text when a unique index of the store already holds
// one of the keys for another primary key.
std::optional<std::string> check_unique_index_keys(Database& db, uint32_t store, const Key& key,
                                                   const std::vector<IndexKeys>& groups);

// Stores a record for transaction `txn` (see the record natives): the
// no-overwrite and unique checks, the quota against `usage_base`, the key
// generator. Empty on success, else the error text and nothing changed.
std::string put_record(Database& db, uint64_t txn, uint32_t store, const Key& key, Value value,
                       std::vector<IndexKeys> groups, bool no_overwrite, uint64_t quota);

// A cursor's position and targets, all keys (empty when absent).
struct CursorState {
  Key lo, hi, position, object_position, target, target_primary;
};
// Moves a cursor `count` steps (flags: range bits, direction << 2); the
// new (position, object position), or none past the end.
std::optional<std::pair<Key, Key>> cursor_step(const Source& s, CursorState state, int flags, uint64_t count);

}  // namespace js::idb
