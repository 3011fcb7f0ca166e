/*
 * Turns a pair of range keys into bounds on an ordered container and reads, counts or steps
 * through what lies between them. A store is walked over its record map; an index is walked over
 * strings that hold the index key directly followed by the primary key, which key_length splits
 * again. Reads and cursor steps work from a Source, whose pointers lead into the Database and so
 * need its store and index to stay in place. Writes make their checks first and then change the
 * database through apply_logged, under the caller's transaction id.
 */
#include "js/idb/records.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace js::idb {
namespace {

// The first element of an ordered container within `b.lower`.
template <class C>
auto first_at(const C& c, const Bound& lower) {
  if (lower.kind == Bound::Unbounded) return c.begin();
  return lower.kind == Bound::Included ? c.lower_bound(lower.key) : c.upper_bound(lower.key);
}

// The end of the elements within `b.upper`.
template <class C>
auto end_at(const C& c, const Bound& upper) {
  if (upper.kind == Bound::Unbounded) return c.end();
  return upper.kind == Bound::Included ? c.upper_bound(upper.key) : c.lower_bound(upper.key);
}

// Visits the elements within the bounds in ascending order until `fn` says stop.
template <class C, class F>
void walk(const C& c, const Bounds& b, F fn) {
  // With crossed bounds the start would lie past the end and the loop would never meet it: for 5
  // to 3, lower_bound(5) comes after upper_bound(3).
  if (bounds_empty(b)) return;
  for (auto it = first_at(c, b.lower), end = end_at(c, b.upper); it != end; ++it) {
    if (!fn(*it)) return;
  }
}

// Visits the elements within the bounds in descending order until `fn` says stop.
template <class C, class F>
void walk_back(const C& c, const Bounds& b, F fn) {
  if (bounds_empty(b)) return;
  // `it` starts one past the last element, so it is decremented before it is read; the loop ends
  // once the first element has been visited.
  for (auto begin = first_at(c, b.lower), it = end_at(c, b.upper); it != begin;) {
    if (!fn(*--it)) return;
  }
}

Bounds source_bounds(const Source& s, const Key& lo, const Key& hi, int flags) {
  return s.index ? index_bounds(lo, hi, flags) : store_bounds(lo, hi, flags);
}

}  // namespace

// Store ids are looked up first, then the indexes of each store in turn. For an index, the source
// carries the id of the store that owns it, not the index's own id.
std::variant<Source, std::string> resolve_source(Database& db, uint32_t id) {
  if (auto it = db.stores.find(id); it != db.stores.end()) return Source{&it->second, nullptr, id};
  for (auto& [sid, store] : db.stores) {
    if (auto it = store.indexes.find(id); it != store.indexes.end()) return Source{&store, &it->second, sid};
  }
  return std::string("InvalidStateError: The object store or index has been deleted.");
}

// An empty key leaves its side unbounded.
Bounds store_bounds(const Key& lo, const Key& hi, int flags) {
  Bounds b;
  if (!lo.empty()) b.lower = {(flags & 1) ? Bound::Excluded : Bound::Included, lo};
  if (!hi.empty()) b.upper = {(flags & 2) ? Bound::Excluded : Bound::Included, hi};
  return b;
}

// Entries carry a primary key after the index key, so a bare index key sorts before all its
// entries and the key plus 0xFF after them. This relies on no primary key starting with 0xFF. For
// entries A1, A2, B1, a range from A with the lower side open starts at A\xFF and so meets B1
// first; closed, it starts at A and meets A1.
Bounds index_bounds(const Key& lo, const Key& hi, int flags) {
  Bounds b;
  if (!lo.empty()) b.lower = (flags & 1) ? Bound{Bound::Included, lo + '\xFF'} : Bound{Bound::Included, lo};
  if (!hi.empty()) b.upper = (flags & 2) ? Bound{Bound::Excluded, hi} : Bound{Bound::Excluded, hi + '\xFF'};
  return b;
}

Bound tighter_lower(const Bound& a, const Bound& b) {
  if (a.kind == Bound::Unbounded) return b;
  if (b.kind == Bound::Unbounded) return a;
  // The higher key is the tighter lower bound; on equal keys the excluded one wins, as it admits
  // less.
  if (a.key != b.key) return a.key > b.key ? a : b;
  return a.kind == Bound::Excluded ? a : b;
}

Bound tighter_upper(const Bound& a, const Bound& b) {
  if (a.kind == Bound::Unbounded) return b;
  if (b.kind == Bound::Unbounded) return a;
  if (a.key != b.key) return a.key < b.key ? a : b;
  return a.kind == Bound::Excluded ? a : b;
}

bool bounds_empty(const Bounds& b) {
  if (b.lower.kind == Bound::Unbounded || b.upper.kind == Bound::Unbounded) return false;
  if (b.lower.key > b.upper.key) return true;
  // Equal keys leave one possible element, and only when both sides include it: 5 to 5 closed is
  // not empty, 5 to 5 with one side open is.
  return b.lower.key == b.upper.key && (b.lower.kind == Bound::Excluded || b.upper.kind == Bound::Excluded);
}

// The limit is tested after each push, so the walk stops as soon as the last wanted match is in.
// For a store, both keys of a match are the record key and the unique directions act like the
// plain ones, since a key occurs once.
std::vector<Match> collect_matches(const Source& s, const Key& lo, const Key& hi, int flags, int direction,
                                   uint64_t limit) {
  std::vector<Match> out;
  const Bounds b = source_bounds(s, lo, hi, flags);
  const bool forward = direction < 2, unique = direction == 1 || direction == 3;
  auto full = [&] { return limit != 0 && out.size() >= limit; };
  if (!s.index) {
    auto add = [&](const auto& p) {
      out.push_back({p.first, p.first, p.second.value});
      return !full();
    };
    if (forward) walk(s.store->records, b, add);
    else walk_back(s.store->records, b, add);
    return out;
  }
  // Splits an entry into its index key and primary key, with the record's value.
  auto match = [&](const std::string& entry) -> std::optional<Match> {
    auto n = key_length(entry);
    if (!n) return std::nullopt;
    auto it = s.store->records.find(entry.substr(*n));
    // An entry whose record is not in the store gives no match and does not count towards the
    // limit.
    if (it == s.store->records.end()) return std::nullopt;
    return Match{entry.substr(0, *n), it->first, it->second.value};
  };
  if (forward) {
    walk(s.index->entries, b, [&](const std::string& entry) {
      auto m = match(entry);
      // Entries of one index key are adjacent and ascend by primary key, so keeping the first and
      // skipping its followers keeps the lowest primary key.
      if (!m || (unique && !out.empty() && out.back().key == m->key)) return true;
      out.push_back(std::move(*m));
      return !full();
    });
    return out;
  }
  // Backwards, a unique walk keeps the lowest primary key of each index key:
  // the last entry met before the index key changes.
  std::optional<Match> pending;
  walk_back(s.index->entries, b, [&](const std::string& entry) {
    auto m = match(entry);
    if (!m) return true;
    if (!unique) {
      out.push_back(std::move(*m));
      return !full();
    }
    if (pending && pending->key != m->key) {
      out.push_back(std::move(*pending));
      // The match just pushed filled the limit. Clearing `pending` drops its moved-from rest, so
      // the push after the walk cannot add it again.
      if (full()) return pending.reset(), false;
    }
    pending = std::move(m);
    return true;
  });
  // The last index key of the walk has no later key to push it out, so it is added here.
  if (pending && !full()) out.push_back(std::move(*pending));
  return out;
}

// Counts without building matches; an index counts entries, so a record with three keys in the
// index counts three times.
uint64_t count_range(const Source& s, const Key& lo, const Key& hi, int flags) {
  if (!s.index && lo.empty() && hi.empty()) return s.store->records.size();
  uint64_t n = 0;
  const Bounds b = source_bounds(s, lo, hi, flags);
  auto add = [&](const auto&) { return ++n, true; };
  if (s.index) walk(s.index->entries, b, add);
  else walk(s.store->records, b, add);
  return n;
}

std::optional<std::string> check_unique_index_keys(Database& db, uint32_t store_id, const Key& key,
                                                   const std::vector<IndexKeys>& groups) {
  auto st = db.stores.find(store_id);
  if (st == db.stores.end()) return std::string("InvalidStateError: The object store has been deleted.");
  for (const IndexKeys& g : groups) {
    auto ix = st->second.indexes.find(g.index);
    if (ix == st->second.indexes.end() || !ix->second.unique) continue;
    const auto& entries = ix->second.entries;
    for (const Key& k : g.keys) {
      // Covers every entry whose index key is `k`, whatever its primary key.
      for (auto it = entries.lower_bound(k), end = entries.upper_bound(k + '\xFF'); it != end; ++it) {
        auto n = key_length(*it);
        if (!n) continue;
        // The rest of the entry is its primary key. An entry of the record being written is no
        // conflict, so a record can be replaced while keeping its unique keys.
        if (it->compare(*n, std::string::npos, key) != 0) {
          return "ConstraintError: Unable to add key to index '" + ix->second.name +
                 "': at least one key does not satisfy the uniqueness requirements.";
        }
      }
    }
  }
  return std::nullopt;
}

// Every check that can fail comes before the first apply_logged call, which is what leaves the
// database unchanged on an error.
std::string put_record(Database& db, uint64_t txn, uint32_t store_id, const Key& key, Value value,
                       std::vector<IndexKeys> groups, bool no_overwrite, uint64_t quota) {
  auto st = db.stores.find(store_id);
  if (st == db.stores.end()) return "InvalidStateError: The object store has been deleted.";
  ObjectStore& store = st->second;
  auto existing = store.records.find(key);
  if (no_overwrite && existing != store.records.end()) {
    return "ConstraintError: Key already exists in the object store.";
  }
  if (auto e = check_unique_index_keys(db, store_id, key, groups)) return *e;
  const uint64_t old_size = existing == store.records.end() ? 0 : existing->second.value->size() + key.size();
  const uint64_t new_size = value->size() + key.size();
  // Only growth is held against the quota, so a replacement of equal or smaller size passes even
  // when the quota is already used up. It also keeps the unsigned subtraction below from wrapping.
  // Replacing 100 bytes by 150 with 900 used asks for 950.
  if (new_size > old_size) {
    auto t = db.transactions.find(txn);
    const uint64_t base = t == db.transactions.end() ? 0 : t->second.usage_base;
    // `size` is signed, and a negative one counts as zero instead of wrapping to a huge number.
    const uint64_t used = base + uint64_t(std::max<int64_t>(db.size, 0));
    if (new_size - old_size + used > quota) return "QuotaExceededError: The quota has been exceeded.";
  }
  if (store.auto_increment) {
    if (auto v = key_number(key)) {
      // 2^53 + 1 is past every number a key can hold exactly: the generator
      // is spent. Counted as an integer, since as a double it would round
      // back to 2^53.
      constexpr double kMax = 9007199254740992.0;
      const uint64_t t = *v >= kMax ? (uint64_t(1) << 53) + 1 : uint64_t(std::max(0.0, std::floor(*v))) + 1;
      // With next_key 5, key 7.5 moves the generator to 8 and key 4 leaves it alone. The second
      // test compares integers: a spent generator rounds to 2^53 as a double, and would otherwise
      // be set again to the same value.
      if (*v >= double(store.next_key) && t > store.next_key) {
        apply_logged(db, txn, change::SetKeyGenerator{store_id, t});
      }
    }
  }
  apply_logged(db, txn, change::PutRecord{store_id, key, Record{std::move(value), std::move(groups)}});
  return {};
}

// Each step narrows the initial bounds by the current position and takes the nearest element left,
// so records added or removed between calls do no harm to the cursor. Flags 13 (binary 1101) mean
// lower side open and direction 3. A count of 0 returns the position as given.
std::optional<std::pair<Key, Key>> cursor_step(const Source& s, CursorState st, int flags, uint64_t count) {
  const int direction = (flags >> 2) & 3;
  const bool forward = direction < 2, unique = direction == 1 || direction == 3;
  const Bounds initial = s.index ? index_bounds(st.lo, st.hi, flags) : store_bounds(st.lo, st.hi, flags);
  for (uint64_t step = 0; step < count; step++) {
    Bounds b = initial;
    const bool first = step == 0;
    if (!s.index) {
      Bound& side = forward ? b.lower : b.upper;
      auto tight = forward ? tighter_lower : tighter_upper;
      // The target applies to the first step only; later steps go on from the position that step
      // reached.
      if (first && !st.target.empty()) side = tight(side, {Bound::Included, st.target});
      if (!st.position.empty()) side = tight(side, {Bound::Excluded, st.position});
      if (bounds_empty(b)) return std::nullopt;
      const auto& records = s.store->records;
      auto lo = first_at(records, b.lower), hi = end_at(records, b.upper);
      if (lo == hi) return std::nullopt;
      const Key& k = forward ? lo->first : std::prev(hi)->first;
      st.position = st.object_position = k;
      continue;
    }
    if (forward) {
      if (first && !st.target.empty()) {
        b.lower = tighter_lower(b.lower, {Bound::Included, st.target + st.target_primary});
      }
      if (!st.position.empty()) {
        // A unique cursor jumps past all entries of the current index key; a plain one passes just
        // the entry it stands on.
        b.lower = tighter_lower(b.lower, unique ? Bound{Bound::Included, st.position + '\xFF'}
                                                : Bound{Bound::Excluded, st.position + st.object_position});
      }
    } else {
      if (first && !st.target.empty()) {
        // Without a target primary key, every entry of the target index key is admitted, so the
        // walk back starts at its last one. With one, it starts at that exact pair or the nearest
        // before it.
        b.upper = tighter_upper(b.upper, st.target_primary.empty()
                                             ? Bound{Bound::Excluded, st.target + '\xFF'}
                                             : Bound{Bound::Included, st.target + st.target_primary});
      }
      if (!st.position.empty()) {
        // The bare index key sorts before all its own entries, so excluding it as the upper bound
        // leaves only lower index keys.
        b.upper = tighter_upper(b.upper, unique ? Bound{Bound::Excluded, st.position}
                                                : Bound{Bound::Excluded, st.position + st.object_position});
      }
    }
    if (bounds_empty(b)) return std::nullopt;
    const auto& entries = s.index->entries;
    auto lo = first_at(entries, b.lower), hi = end_at(entries, b.upper);
    if (lo == hi) return std::nullopt;
    std::string entry = forward ? *lo : *std::prev(hi);
    auto n = key_length(entry);
    if (!n) return std::nullopt;
    if (direction == 3) {
      // Stand on the lowest primary key of this index key, when it is in range.
      const Key k = entry.substr(0, *n);
      // From A1, A2, B1, B2 the step back finds B2 and stands on B1. The next step is bounded by B
      // alone, so it finds A2 and stands on A1.
      auto low = entries.lower_bound(k);
      KeyRange own{st.lo, st.hi, (flags & 1) != 0, (flags & 2) != 0};
      if (low != entries.end() && in_range(own, k)) entry = *low;
    }
    st.position = entry.substr(0, *n);
    st.object_position = entry.substr(*n);
  }
  return std::make_pair(st.position, st.object_position);
}

}  // namespace js::idb
