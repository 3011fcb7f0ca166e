// A small database on disk for the storage tests: transactions that create
// a store, put and delete records, committed through the real commit.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "idb/keys.h"
#include "js/idb/file.h"
#include "js/idb/model.h"
#include "js/idb/transaction.h"

namespace idbtest {

inline js::idb::Value bytes_of(const std::string& s) {
  return std::make_shared<const js::idb::wire::Bytes>(s.begin(), s.end());
}

inline std::string read_bytes(const std::filesystem::path& p) {
  FILE* f = std::fopen(p.c_str(), "rb");
  std::string out;
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

inline void write_bytes(const std::filesystem::path& p, const std::string& data) {
  FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// Runs `changes` as one readwrite transaction and commits it.
inline std::string run(js::idb::Database& db, std::vector<js::idb::Change> changes, bool strict = true) {
  static uint64_t next = 1000;
  const uint64_t id = ++next;
  js::idb::begin(db, id, {}, 2, 0);
  for (auto& c : changes) js::idb::apply_logged(db, id, std::move(c));
  return js::idb::commit(db, id, strict);
}

inline js::idb::Change put(uint32_t store, double key, const std::string& value,
                           std::vector<js::idb::IndexKeys> groups = {}) {
  return js::idb::change::PutRecord{store, num(key), js::idb::Record{bytes_of(value), std::move(groups)}};
}

inline js::idb::Change make_store(uint32_t id, const std::string& name) {
  return js::idb::change::CreateStore{id, name, "null", false};
}

// The keys of a store, as numbers.
inline std::vector<double> keys_of(const js::idb::Database& db, uint32_t store) {
  std::vector<double> out;
  auto it = db.stores.find(store);
  if (it == db.stores.end()) return out;
  for (const auto& [k, r] : it->second.records) out.push_back(*js::idb::key_number(k));
  return out;
}

}  // namespace idbtest
