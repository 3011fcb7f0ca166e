// IndexedDB transactions in a shared database: which may start, and the
// commit that makes their changes durable or rolls them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "js/idb/model.h"

namespace js::idb {

// Registers transaction `id` over the stores of `scope` (empty for a version
// change) in `mode`; `usage_base` is what the origin's other databases use.
void begin(Database& db, uint64_t id, std::vector<uint32_t> scope, uint8_t mode, uint64_t usage_base);
// Whether transaction `id` may run now: no earlier unfinished transaction of
// the database conflicts with it (a version change conflicts with all, two
// others when their scopes share a store and one of them writes).
bool try_start(Database& db, uint64_t id);
// Removes transaction `id` and persists its changes: a full write for a
// database whose file holds nothing yet, else one appended frame (compacting
// a file grown to twice its data). Empty on success; on a failure the
// changes are rolled back in memory and the text says why.
std::string commit(Database& db, uint64_t id, bool strict);

}  // namespace js::idb
