// Instantiation: linking imports, creating the module's own objects, applying segments, running start.
#include <cstring>

#include "wasm/store.h"

namespace wasm {

namespace {

// Link errors name the import and carry Trap::None, since no code has run yet; module "env" and
// field "mem" give "import env mem: " followed by the reason.
std::unexpected<InstantiateError> link_error(const Import& im, const char* reason) {
  return std::unexpected(InstantiateError{InstantiateError::Link, "import " + im.module + " " + im.field + ": " + reason, Trap::None});
}

std::unexpected<InstantiateError> trapped(Trap t) {
  return std::unexpected(InstantiateError{InstantiateError::Trapped, trap_text(t), t});
}

}  // namespace

// Builds the index spaces with imports first, then evaluates initialisers, applies active segments
// and runs the start function. That order matters: each step reads what earlier ones stored, and
// the caller receives the instance only if all succeed.
std::expected<std::shared_ptr<Instance>, InstantiateError> instantiate(
    Store& store, const std::shared_ptr<const Module>& module, const std::vector<Extern>& imports, void* host_context) {
  const Module& m = *module;
  // Imports are matched by position, so the caller must supply them in declaration order; surplus
  // entries are ignored.
  if (imports.size() < m.imports.size())
    return std::unexpected(InstantiateError{InstantiateError::Link, "missing imports", Trap::None});
  auto inst = std::make_shared<Instance>();
  inst->module = module;
  // Signatures become ids of this store, so the function import check below is a single integer
  // comparison.
  for (const FuncType& t : m.types) inst->type_ids.push_back(store.intern_type(t));
  for (size_t i = 0; i < m.imports.size(); ++i) {
    const Import& im = m.imports[i];
    const Extern& v = imports[i];
    switch (im.kind) {
      case Import::Func: {
        const Func* f = v.kind == 0 ? store.func(v.func) : nullptr;
        if (!f || f->type != inst->type_ids[im.type_index])
          return link_error(im, "imported function does not match the expected type");
        inst->funcs.push_back({true, v.func});
        break;
      }
      case Import::Table: {
        if (v.kind != 1 || !v.table) return link_error(im, "incompatible import type");
        const Table& t = *v.table;
        if (t.type.elem != im.table.elem) return link_error(im, "table element type mismatch");
        // The minimum is compared with the current size, but the maximum with the declared one.
        // For an import of min 2, max 10, a table of 5 elements declared with max 8 passes, while
        // one with max 20 or no maximum fails.
        if (t.elems.size() < im.table.limits.min ||
            (im.table.limits.has_max && (!t.type.limits.has_max || t.type.limits.max > im.table.limits.max)))
          return link_error(im, "table import has incompatible limits");
        inst->tables.push_back(v.table);
        break;
      }
      case Import::Memory: {
        if (v.kind != 2 || !v.memory) return link_error(im, "incompatible import type");
        const Memory& mem = *v.memory;
        if (mem.pages() < im.memory.min ||
            (im.memory.has_max && (!mem.declared().has_max || mem.declared().max > im.memory.max)))
          return link_error(im, "memory import has incompatible limits");
        // The pointer is shared, so data segments applied below write straight into the exporter's
        // memory.
        inst->memory = v.memory;
        break;
      }
      case Import::Global: {
        if (v.kind != 3 || !v.global) return link_error(im, "incompatible import type");
        if (v.global->type != im.global.type || v.global->mut != im.global.mut)
          return link_error(im, "imported global does not match the expected type");
        inst->globals.push_back(v.global);
        break;
      }
    }
  }
  // The stored number is a body index, not a function index: with two imported functions, body 0
  // becomes funcs[2].
  for (uint32_t i = 0; i < m.bodies.size(); ++i) inst->funcs.push_back({false, i});
  for (size_t i = m.imported_tables; i < m.tables.size(); ++i) {
    auto t = Table::create(m.tables[i], 0);
    if (!t) return std::unexpected(InstantiateError{InstantiateError::Range, t.error(), Trap::None});
    inst->tables.push_back(*t);
  }
  // The decoder admits one memory at most, so this holds only when the module defines its own, and
  // back() is that one.
  if (m.memories.size() > m.imported_memories) {
    auto mem = Memory::create(store.budget, m.memories.back());
    if (!mem) return std::unexpected(InstantiateError{InstantiateError::Range, mem.error(), Trap::None});
    inst->memory = *mem;
  }
  for (size_t i = m.imported_globals; i < m.globals.size(); ++i)
    inst->globals.push_back(std::make_shared<Global>(Global{0, m.globals[i].mut, m.globals[i].type}));
  inst->defined_ids.assign(m.bodies.size(), 0);
  inst->data_dropped.assign(m.datas.size(), 0);
  // global_inits covers defined globals only, hence the shift: with two imported globals, entry 0
  // sets globals[2].
  for (size_t i = 0; i < m.global_inits.size(); ++i)
    inst->globals[m.imported_globals + i]->value = store.eval_const(inst, m.global_inits[i]);
  inst->elem_segments.resize(m.elems.size());
  for (size_t s = 0; s < m.elems.size(); ++s) {
    auto& items = inst->elem_segments[s];
    items.reserve(m.elems[s].items.size());
    for (const ConstExpr& e : m.elems[s].items) items.push_back(store.eval_const(inst, e));
  }
  for (size_t s = 0; s < m.elems.size(); ++s) {
    const ElemSegment& seg = m.elems[s];
    auto& items = inst->elem_segments[s];
    if (seg.mode == ElemSegment::Passive) continue;
    if (seg.mode == ElemSegment::Active) {
      // The i32 offset is reread as unsigned and widened to 64 bits, so the bounds sum cannot
      // wrap: -1 becomes 4294967295, and adding 2 items still exceeds the table size.
      uint64_t offset = uint32_t(store.eval_const(inst, seg.offset));
      Table& t = *inst->tables[seg.table];
      // Nothing is rolled back on a trap; segments already copied into an imported table stay
      // there.
      if (offset + items.size() > t.elems.size()) return trapped(Trap::TableOutOfBounds);
      std::copy(items.begin(), items.end(), t.elems.begin() + offset);
    }
    // Applied active segments and declarative ones end up empty, while passive ones keep their
    // items for later use.
    items.clear();
    items.shrink_to_fit();
  }
  for (size_t s = 0; s < m.datas.size(); ++s) {
    const DataSegment& seg = m.datas[s];
    if (!seg.offset) continue;
    uint64_t offset = uint32_t(store.eval_const(inst, *seg.offset));
    if (!inst->memory || offset + seg.bytes.size() > inst->memory->size()) return trapped(Trap::MemoryOutOfBounds);
    // memcpy must not be given a null pointer even for zero bytes, so an empty segment is
    // bounds-checked but not copied.
    if (!seg.bytes.empty()) std::memcpy(inst->memory->data() + offset, seg.bytes.data(), seg.bytes.size());
    inst->data_dropped[s] = 1;
  }
  if (m.start) {
    // The start index covers imports as well as defined functions, and it runs last so that it
    // sees filled tables and memory.
    auto r = store.invoke(store.func_id(inst, *m.start), {}, host_context);
    if (!r) return trapped(r.error());
  }
  return inst;
}

}  // namespace wasm
