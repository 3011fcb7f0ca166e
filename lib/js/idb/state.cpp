/*
 * Tears down a realm's hold on its databases, and writes a database's stores and indexes as nested
 * JSON arrays.
 */
#include "js/idb/state.h"

#include <algorithm>

namespace js::idb {

void IdbState::drop() {
  // Each map is emptied before its loop runs, so a second call finds nothing to undo.
  for (auto& [id, db] : std::exchange(transactions, {})) rollback(*db, id);
  for (auto& [id, db] : std::exchange(connections, {})) {
    std::erase_if(db->connections, [&](const Connection& c) { return c.id == id; });
  }
  open_databases.clear();
}

std::string schema_json(const Database& db) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string out = "[";
  for (const auto& [id, store] : db.stores) {
    if (out.size() > 1) out += ',';
    // The key path is inserted unquoted, so it must already be JSON text.
    out += "[" + std::to_string(id) + "," + json_string(store.name) + "," + store.key_path + "," +
           flag(store.auto_increment) + ",[";
    bool first = true;
    for (const auto& [iid, index] : store.indexes) {
      if (!first) out += ',';
      first = false;
      out += "[" + std::to_string(iid) + "," + json_string(index.name) + "," + index.key_path + "," +
             flag(index.unique) + "," + flag(index.multi_entry) + "]";
    }
    out += "]]";
  }
  return out + "]";
}

}  // namespace js::idb
