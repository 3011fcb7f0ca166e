// A realm's share of IndexedDB: its origin's storage, the inbox of notices
// for its connections, and the connections and transactions it has open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "js/idb/model.h"
#include "js/idb/registry.h"

namespace js::idb {

struct IdbState {
  explicit IdbState(std::optional<OriginInfo> origin) : origin(std::move(origin)) {}
  IdbState(const IdbState&) = delete;
  IdbState& operator=(const IdbState&) = delete;
  // Rolls back the realm's unfinished transactions and closes its connections.
  ~IdbState() { drop(); }

  std::optional<OriginInfo> origin;  // none: IndexedDB is denied
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
  std::unordered_map<uint64_t, std::shared_ptr<Database>> connections;
  std::unordered_map<uint64_t, std::shared_ptr<Database>> transactions;
  std::vector<std::shared_ptr<Database>> open_databases;

  // What a closing realm leaves behind: its transactions undone, its
  // connections gone from their databases. Other realms are not told.
  void drop();
};

// The schema JSON of a database: [[id,name,keyPath,autoIncrement,[[id,name,keyPath,unique,multiEntry],…]],…].
std::string schema_json(const Database& db);

}  // namespace js::idb
