/*
 * Turns the bytes of a WebAssembly binary into a Module in one forward pass. Module::decode checks
 * the header, cuts the input into sections and enforces their order, while a Decoder bound to the
 * same Module parses the known sections into its vectors. Later sections are checked against what
 * earlier ones stored, so the order rule also makes those lookups valid: bodies are compiled while
 * the code section is read, with types, imports, tables and declared functions already in place.
 * Counts and flags kept in the Decoder let decode compare sections with each other at the end.
 */
#include "wasm/module.h"

#include <unordered_set>

#include "wasm/compile.h"
#include "wasm/try.h"

namespace wasm {

namespace {

// Works on a reference, so the Module must outlive it. A section that fails may leave the Module
// half filled; decode then returns the error and drops it.
class Decoder {
 public:
  explicit Decoder(Module& m) : m_(m) {}

  // An id without a case would succeed with nothing read, so decode filters out 0 and anything
  // above 12 before calling.
  Decoded<void> section(uint8_t id, Reader& r) {
    switch (id) {
      case 1: return types(r);
      case 2: return imports(r);
      case 3: return functions(r);
      case 4: return tables(r);
      case 5: return memories(r);
      case 6: return globals(r);
      case 7: return exports(r);
      case 8: return start(r);
      case 9: return elements(r);
      case 10: return code(r);
      case 11: return data(r);
      case 12: {
        TRY(n, r.read_u32());
        m_.data_count = n;
        return {};
      }
    }
    return {};
  }

  // These outlive a single section: the code section checks its length against defined_funcs, and
  // decode uses the flags to notice a section that never came.
  uint32_t defined_funcs = 0;
  bool code_seen = false;
  bool data_seen = false;

 private:
  Decoded<void> types(Reader& r) {
    // The first argument is the least number of bytes an entry can take, here form, parameter
    // count and result count. It bounds the count by the bytes left, so the reserve below cannot
    // be driven far beyond the input size.
    TRY(n, r.read_count(3, 1000000, "types"));
    m_.types.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      TRY(form, r.read_byte());
      if (form != 0x60) return decode_fail((std::string("unsupported type form 0x") + hex2(form)), r.offset());
      FuncType t;
      TRY(np, r.read_count(1, 1000, "params"));
      for (uint32_t j = 0; j < np; ++j) {
        TRY(v, r.read_value_type());
        t.params.push_back(v);
      }
      TRY(nr, r.read_count(1, 1000, "results"));
      for (uint32_t j = 0; j < nr; ++j) {
        TRY(v, r.read_value_type());
        t.results.push_back(v);
      }
      m_.types.push_back(std::move(t));
    }
    return {};
  }

  Decoded<void> imports(Reader& r) {
    TRY(n, r.read_count(4, 100000, "imports"));
    for (uint32_t i = 0; i < n; ++i) {
      Import im;
      TRY(mod, r.read_name());
      TRY(field, r.read_name());
      im.module = std::move(mod);
      im.field = std::move(field);
      TRY(kind, r.read_byte());
      switch (kind) {
        case 0: {
          TRY(t, r.read_u32());
          if (t >= m_.types.size()) return decode_fail("unknown type", r.offset());
          im.kind = Import::Func;
          im.type_index = t;
          // An imported function goes into the same vector as the defined ones. As the import
          // section comes before the function section, imports take the low indices, and
          // imported_funcs marks where the defined ones begin; tables, memories and globals work
          // the same way.
          m_.func_types.push_back(t);
          ++m_.imported_funcs;
          break;
        }
        case 1: {
          TRY(t, r.read_table_type());
          im.kind = Import::Table;
          im.table = t;
          m_.tables.push_back(t);
          ++m_.imported_tables;
          break;
        }
        case 2: {
          TRY(l, r.read_memory_type());
          // This fails on a second memory import, and the memory section repeats the test, so
          // imported and defined memories together never exceed one.
          if (!m_.memories.empty()) return decode_fail("multiple memories are not supported", r.offset());
          im.kind = Import::Memory;
          im.memory = l;
          m_.memories.push_back(l);
          ++m_.imported_memories;
          break;
        }
        case 3: {
          TRY(g, r.read_global_type());
          im.kind = Import::Global;
          im.global = g;
          m_.globals.push_back(g);
          ++m_.imported_globals;
          break;
        }
        case 4: return decode_fail("exception tags are not supported", r.offset());
        default: return decode_fail((std::string("malformed import kind 0x") + hex2(kind)), r.offset());
      }
      m_.imports.push_back(std::move(im));
    }
    return {};
  }

  Decoded<void> functions(Reader& r) {
    TRY(n, r.read_count(1, 1000000, "functions"));
    for (uint32_t i = 0; i < n; ++i) {
      TRY(t, r.read_u32());
      if (t >= m_.types.size()) return decode_fail("unknown type", r.offset());
      m_.func_types.push_back(t);
    }
    // The limit given to read_count covers this section alone; this second test includes the
    // imported functions.
    if (m_.func_types.size() > 1000000) return decode_fail("too many functions", r.offset());
    defined_funcs = n;
    return {};
  }

  Decoded<void> tables(Reader& r) {
    TRY(n, r.read_count(3, 100000, "tables"));
    for (uint32_t i = 0; i < n; ++i) {
      TRY(t, r.read_table_type());
      m_.tables.push_back(t);
    }
    if (m_.tables.size() > 100000) return decode_fail("too many tables", r.offset());
    return {};
  }

  Decoded<void> memories(Reader& r) {
    TRY(n, r.read_count(2, 1, "memories"));
    for (uint32_t i = 0; i < n; ++i) {
      TRY(l, r.read_memory_type());
      if (!m_.memories.empty()) return decode_fail("multiple memories are not supported", r.offset());
      m_.memories.push_back(l);
    }
    return {};
  }

  Decoded<void> globals(Reader& r) {
    TRY(n, r.read_count(3, 1000000, "globals"));
    for (uint32_t i = 0; i < n; ++i) {
      TRY(g, r.read_global_type());
      // The limit is the number of imported globals, so an initialiser cannot read a global
      // defined in this module. Instantiation can therefore evaluate the initialisers without
      // regard to dependencies between them.
      TRY(init, r.read_const_expr(m_, g.type, m_.imported_globals));
      m_.globals.push_back(g);
      m_.global_inits.push_back(std::move(init));
    }
    if (m_.globals.size() > 1000000) return decode_fail("too many globals", r.offset());
    return {};
  }

  Decoded<void> exports(Reader& r) {
    TRY(n, r.read_count(3, 100000, "exports"));
    std::unordered_set<std::string> seen;
    static const char* kKinds[] = {"function", "table", "memory", "global"};
    for (uint32_t i = 0; i < n; ++i) {
      Export e;
      TRY(name, r.read_name());
      e.name = std::move(name);
      TRY(kind, r.read_byte());
      if (kind > 3) return decode_fail((std::string("malformed export kind 0x") + hex2(kind)), r.offset());
      TRY(index, r.read_u32());
      // Counts include imports, so an imported item can be exported again. An index equal to the
      // count is already out of range.
      size_t count = kind == 0 ? m_.func_types.size() : kind == 1 ? m_.tables.size() : kind == 2 ? m_.memories.size() : m_.globals.size();
      if (index >= count) return decode_fail((std::string("unknown ") + std::string(kKinds[kind]) + std::string(" ") + std::to_string(index)), r.offset());
      // Exporting a function also makes it a legal target of ref.func in a body.
      if (kind == 0) m_.declare(index);
      // Names must be unique across all kinds: a function and a memory cannot both be exported as
      // "a".
      if (!seen.insert(e.name).second) return decode_fail("duplicate export name", r.offset());
      e.kind = kind;
      e.index = index;
      m_.exports.push_back(std::move(e));
    }
    return {};
  }

  Decoded<void> start(Reader& r) {
    TRY(f, r.read_u32());
    if (f >= m_.func_types.size()) return decode_fail("unknown function", r.offset());
    const FuncType& t = m_.func_type(f);
    if (!t.params.empty() || !t.results.empty()) return decode_fail("start function must have type [] -> []", r.offset());
    m_.start = f;
    return {};
  }

  Decoded<void> elements(Reader& r) {
    TRY(n, r.read_count(1, 10000000, "element segments"));
    for (uint32_t i = 0; i < n; ++i) {
      TRY(flags, r.read_u32());
      if (flags > 7) return decode_fail("malformed elements segment kind", r.offset());
      ElemSegment s;
      // Bit 0 marks a segment that is not active. Bit 1 then tells declarative from passive, but
      // on an active segment it announces an explicit table index. Bit 2 selects expressions over
      // plain function indices. So 5 is passive with expressions, and 6 is active with a table
      // index and expressions.
      s.mode = (flags & 1) ? ((flags & 2) ? ElemSegment::Declarative : ElemSegment::Passive) : ElemSegment::Active;
      if (flags == 2 || flags == 6) {
        TRY(t, r.read_u32());
        s.table = t;
      }
      if (s.mode == ElemSegment::Active) {
        TRY(off, r.read_const_expr(m_, kI32, m_.imported_globals));
        s.offset = std::move(off);
      }
      bool exprs = flags & 4;
      // Forms 0 and 4 have no kind or type byte and keep the default element type, funcref. The
      // other index forms carry a kind byte that must be 0, and the other expression forms carry a
      // reference type.
      if (!exprs && flags != 0) {
        TRY(kind, r.read_byte());
        if (kind != 0) return decode_fail("malformed element kind", r.offset());
      } else if (exprs && flags != 4) {
        TRY(t, r.read_ref_type());
        s.elem = t;
      }
      TRY(count, r.read_count(1, 10000000, "elements"));
      s.items.reserve(count);
      for (uint32_t j = 0; j < count; ++j) {
        if (exprs) {
          TRY(e, r.read_const_expr(m_, s.elem, m_.imported_globals));
          s.items.push_back(std::move(e));
        } else {
          TRY(f, r.read_u32());
          if (f >= m_.func_types.size()) return decode_fail("unknown function", r.offset());
          m_.declare(f);
          // A plain index is wrapped as a ref.func expression, so instantiation evaluates both
          // encodings through the same path.
          s.items.push_back(ConstExpr{ConstOp{ConstOp::RefFunc, f, 0}});
        }
      }
      // Passive and declarative segments name no table, so only active ones need an existing table
      // of the same element type.
      if (s.mode == ElemSegment::Active) {
        if (s.table >= m_.tables.size()) return decode_fail((std::string("unknown table ") + std::to_string(s.table)), r.offset());
        if (m_.tables[s.table].elem != s.elem) return decode_fail("type mismatch: element segment type", r.offset());
      }
      m_.elems.push_back(std::move(s));
    }
    return {};
  }

  Decoded<void> code(Reader& r) {
    code_seen = true;
    TRY(n, r.read_count(1, 1000000, "functions"));
    // Without a function section defined_funcs is 0, so only an empty code section passes. The
    // equality also keeps the func_types lookup below within range.
    if (n != defined_funcs) return decode_fail("function and code section have inconsistent lengths", r.offset());
    m_.bodies.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      TRY(size, r.read_u32());
      if (size > 7654321) return decode_fail("function body too large", r.offset());
      // The body gets a reader limited to its declared size, and r has already moved past it, so
      // the next body starts at the right place whatever the compiler reads.
      TRY(body, r.sub_reader(size));
      const FuncType& t = m_.types[m_.func_types[m_.imported_funcs + i]];
      TRY(fb, compile::compile_body(m_, t, body));
      m_.bodies.push_back(std::move(fb));
    }
    return {};
  }

  Decoded<void> data(Reader& r) {
    data_seen = true;
    TRY(n, r.read_count(1, 100000, "data segments"));
    // The data count section is optional, but if present it must agree, because bodies were
    // already checked against it.
    if (m_.data_count && *m_.data_count != n)
      return decode_fail("data count and data section have inconsistent lengths", r.offset());
    for (uint32_t i = 0; i < n; ++i) {
      TRY(flags, r.read_u32());
      if (flags > 2) return decode_fail("malformed data segment kind", r.offset());
      DataSegment s;
      if (flags != 1) {
        uint32_t mem = 0;
        if (flags == 2) {
          TRY(x, r.read_u32());
          mem = x;
        }
        // The index is checked but not stored: with at most one memory, the only value that passes
        // is 0.
        if (mem >= m_.memories.size()) return decode_fail((std::string("unknown memory ") + std::to_string(mem)), r.offset());
        TRY(off, r.read_const_expr(m_, kI32, m_.imported_globals));
        s.offset = std::move(off);
      }
      TRY(len, r.read_u32());
      TRY(bytes, r.read_bytes(len));
      s.bytes = std::move(bytes);
      m_.datas.push_back(std::move(s));
    }
    return {};
  }

  Module& m_;
};

// The rank a section takes in the order rule, and whether it may follow `last`.
int section_rank(uint8_t id) { return id == 12 ? 10 : id == 10 ? 11 : id == 11 ? 12 : id; }
// Sections may be skipped but neither repeated nor moved back. After code, last is 11: data
// passes, while a second code section needs last <= 10 and fails.
bool order_allows(uint8_t id, int last) {
  if (id == 12) return last <= 9;
  if (id == 10) return last <= 10;
  if (id == 11) return last <= 11;
  return last < id;
}

}  // namespace

// The flags grow on demand to cover all functions known so far. An index beyond them is ignored,
// so callers check the range first if they want an error.
void Module::declare(uint32_t func_index) {
  if (declared.size() < func_types.size()) declared.resize(func_types.size(), 0);
  if (func_index < declared.size()) declared[func_index] = 1;
}

Decoded<void> Module::check_memory(uint64_t offset) const {
  if (memories.empty()) return decode_fail("unknown memory 0", offset);
  return {};
}

// Bodies are compiled before the data section is read, when datas is still empty, so the index can
// only be checked against the announced count.
Decoded<void> Module::check_data_index(uint32_t index, uint64_t offset) const {
  if (!data_count) return decode_fail("data count section required", offset);
  if (index >= *data_count) return decode_fail("unknown data segment", offset);
  return {};
}

Decoded<ValType> Module::table_elem_type(uint32_t index, uint64_t offset) const {
  if (index >= tables.size()) return decode_fail((std::string("unknown table ") + std::to_string(index)), offset);
  return tables[index].elem;
}

Decoded<std::shared_ptr<const Module>> Module::decode(const uint8_t* bytes, uint64_t n) {
  static const uint8_t kMagic[4] = {0x00, 0x61, 0x73, 0x6D};
  static const uint8_t kVersion[4] = {0x01, 0x00, 0x00, 0x00};
  if (n > 1073741824) return decode_fail("module is too large", 0);
  // The length test comes first so that memcmp never reads past a short input; the version test
  // below does the same.
  if (n < 4 || std::memcmp(bytes, kMagic, 4) != 0) return decode_fail("magic header not detected", 0);
  if (n < 8 || std::memcmp(bytes + 4, kVersion, 4) != 0) return decode_fail("unknown binary version", 4);
  auto m = std::make_shared<Module>();
  Decoder dec(*m);
  Reader r(bytes, n);
  // Called only to step over the eight header bytes; the reader it returns is not needed.
  TRY_VOID(r.sub_reader(8));
  int last = 0;
  while (!r.at_end()) {
    TRY(id, r.read_byte());
    TRY(size, r.read_u32());
    TRY(payload, r.sub_reader(size));
    uint64_t start = payload.offset();
    // Custom sections may appear anywhere and any number of times, so this branch neither checks
    // nor updates last. Everything after the name is kept as raw contents.
    if (id == 0) {
      TRY(name, payload.read_name());
      TRY(contents, payload.read_bytes(payload.remaining()));
      m->customs.push_back(CustomSection{std::move(name), std::move(contents)});
    } else if (id > 12) {
      return decode_fail((std::string("malformed section id ") + std::to_string(id)), start);
    } else {
      if (!order_allows(id, last)) return decode_fail("unexpected content after last section", start);
      TRY_VOID(dec.section(id, payload));
      last = section_rank(id);
    }
    // A section must use up exactly its declared size; bytes left over after its last entry are an
    // error.
    if (!payload.at_end()) return decode_fail("section size mismatch", payload.offset());
  }
  // The comparison inside the code section never runs if that section is absent, so functions
  // declared without bodies are caught here. A count of zero needs no code section.
  if (dec.defined_funcs > 0 && !dec.code_seen)
    return decode_fail("function and code section have inconsistent lengths", n);
  if (m->data_count && *m->data_count > 0 && !dec.data_seen)
    return decode_fail("data count and data section have inconsistent lengths", n);
  // From here on callers see the module as const, so instances can share it.
  return std::shared_ptr<const Module>(std::move(m));
}

Decoded<void> validate(const uint8_t* bytes, uint64_t length) {
  auto m = Module::decode(bytes, length);
  if (!m) return std::unexpected(m.error());
  return {};
}

}  // namespace wasm
