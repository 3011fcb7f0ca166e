// A decoded, validated and translated WebAssembly module, and the one-pass reader that builds it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wasm/code.h"
#include "wasm/reader.h"

namespace wasm {

struct FuncType {
  std::vector<ValType> params;
  std::vector<ValType> results;
  bool operator==(const FuncType&) const = default;
};

struct Import {
  enum Kind : uint8_t { Func, Table, Memory, Global };
  std::string module;
  std::string field;
  Kind kind = Func;
  uint32_t type_index = 0;
  TableType table;
  Limits memory;
  GlobalType global;
};

struct Export {
  std::string name;
  uint32_t index = 0;
  uint8_t kind = 0;  // 0 function, 1 table, 2 memory, 3 global
};

struct ElemSegment {
  enum Mode : uint8_t { Active, Passive, Declarative };
  Mode mode = Active;
  uint32_t table = 0;
  ConstExpr offset;
  ValType elem = kFuncRef;
  std::vector<ConstExpr> items;
};

struct DataSegment {
  std::string bytes;
  std::optional<ConstExpr> offset;  // absent for a passive segment
};

struct CustomSection {
  std::string name;
  std::string contents;
};

struct Module {
  std::vector<FuncType> types;
  std::vector<Import> imports;
  std::vector<uint32_t> func_types;  // type index of every function, imports first
  std::vector<TableType> tables;
  std::vector<Limits> memories;
  std::vector<GlobalType> globals;
  std::vector<ConstExpr> global_inits;  // one per defined global
  std::vector<Export> exports;
  std::vector<ElemSegment> elems;
  std::vector<DataSegment> datas;
  std::vector<uint8_t> declared;  // functions that ref.func may name
  std::vector<FuncBody> bodies;
  std::vector<CustomSection> customs;
  std::optional<uint32_t> start;
  std::optional<uint32_t> data_count;
  uint64_t imported_funcs = 0, imported_tables = 0, imported_memories = 0, imported_globals = 0;

  static Decoded<std::shared_ptr<const Module>> decode(const uint8_t* bytes, uint64_t length);

  const FuncType& func_type(uint32_t func_index) const { return types[func_types[func_index]]; }
  void declare(uint32_t func_index);
  bool is_declared(uint32_t func_index) const { return func_index < declared.size() && declared[func_index]; }

  // Queries of the body translator.
  Decoded<void> check_memory(uint64_t offset) const;
  Decoded<void> check_data_index(uint32_t index, uint64_t offset) const;
  Decoded<ValType> table_elem_type(uint32_t index, uint64_t offset) const;
};

// Decodes in full (translation included) and drops the module.
Decoded<void> validate(const uint8_t* bytes, uint64_t length);

}  // namespace wasm
