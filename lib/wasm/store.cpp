/*
 * Holds what running modules share at run time: linear memories, tables, function ids, constant
 * evaluation and pooled value stacks. A function gets its id from register_func, at once for a
 * host function and through func_id when a defined one is first needed; references store that id
 * plus one, so 0 can mean null. Func entries own their instance while the instance refers back by
 * number, so collect can follow those numbers from its roots, clear the functions it did not reach
 * and give their ids back for reuse. Memories and value stacks are charged to the budget by
 * length; tables are not.
 */
#include "wasm/store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace wasm {

// A null function and a signature mismatch share one text, so telling them apart takes the Trap
// value itself. HostException and None fall through to the empty string.
const char* trap_text(Trap t) {
  switch (t) {
    case Trap::Unreachable: return "unreachable";
    case Trap::MemoryOutOfBounds: return "memory access out of bounds";
    case Trap::TableOutOfBounds: return "table index is out of bounds";
    case Trap::DivideByZero: return "divide by zero";
    case Trap::IntegerOverflow: return "integer overflow";
    case Trap::InvalidConversion: return "float unrepresentable in integer range";
    case Trap::NullFunction:
    case Trap::SignatureMismatch: return "null function or function signature mismatch";
    case Trap::StackOverflow: return "Maximum call stack size exceeded";
    case Trap::Interrupted: return "interrupted";
    default: return "";
  }
}

// The sum is tested for wrapping before it is compared with the limit. If another thread changes
// used_ meanwhile, the failed exchange reloads `now` and the test repeats, so two threads cannot
// both take the last free bytes. With a limit of 100 and 60 used, charging 50 answers false and
// leaves 60.
bool MemoryBudget::charge(uint64_t bytes) {
  uint64_t now = used_.load(std::memory_order_relaxed);
  do {
    if (now + bytes < now || now + bytes > limit) return false;
  } while (!used_.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

void MemoryBudget::give_back(uint64_t bytes) {
  uint64_t now = used_.load(std::memory_order_relaxed);
  while (!used_.compare_exchange_weak(now, bytes > now ? 0 : now - bytes, std::memory_order_relaxed)) {
  }
}

std::expected<std::shared_ptr<Memory>, std::string> Memory::create(const std::shared_ptr<MemoryBudget>& budget, Limits limits) {
  if (limits.min > 65536 || (limits.has_max && (limits.max > 65536 || limits.max < limits.min)))
    return std::unexpected("invalid memory limits");
  // Widened before multiplying, because 65536 pages of 65536 bytes make 2^32, which wraps to 0 in
  // 32 bits.
  uint64_t bytes = uint64_t(limits.min) * kPageSize;
  if (!budget->charge(bytes)) return std::unexpected("could not allocate memory (over the page's wasm memory budget)");
  // The constructor is private, so make_shared could not reach it.
  std::shared_ptr<Memory> m(new Memory(budget));
  m->declared_ = limits;
  m->max_pages_ = limits.has_max && limits.max < 65536 ? limits.max : 65536;
  if (!m->reserve(bytes)) return std::unexpected("could not allocate memory");
  m->size_ = bytes;
  return m;
}

// The budget gets back the visible length, while the unmapping must cover the whole room. A memory
// that never had a page has no mapping, hence the null test.
Memory::~Memory() {
  budget_->give_back(size_);
  if (data_) munmap(data_, room_);
}

// Makes the mapping at least `bytes` long, keeping what it holds.
bool Memory::reserve(uint64_t bytes) {
  if (bytes <= room_) return true;
  // A failed mremap leaves the old mapping intact, and data_ and room_ change after success alone,
  // so a smaller room can still be tried.
  auto map = [&](uint64_t room) {
    void* p = data_ ? mremap(data_, room_, room, MREMAP_MAYMOVE)
                    : mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<uint8_t*>(p);
    room_ = room;
    return true;
  };
  // Caps the doubling where max_pages_ or the budget would stop growth anyway. With 16 pages
  // mapped and 17 asked, the room becomes 32 pages, or 24 if max_pages_ is 24.
  uint64_t most = std::min(uint64_t(max_pages_) * kPageSize, std::max(budget_->limit, bytes));
  // Without address space for the doubled room, exactly what is asked.
  return map(std::min(std::max(bytes, room_ * 2), most)) || map(bytes);
}

// A forecast rather than a reservation: another thread may charge the shared budget before grow
// runs, and grow can then still refuse.
bool Memory::can_grow(uint32_t delta) const {
  return uint64_t(pages()) + delta <= max_pages_ && budget_->fits(uint64_t(delta) * kPageSize);
}

// Growing by 0 answers the page count without running before_grow or changing generation_. Growing
// 2 pages by 3 answers 2 and leaves a size of 327680 bytes.
std::optional<uint32_t> Memory::grow(uint32_t delta) {
  uint32_t old = pages();
  if (uint64_t(old) + delta > max_pages_) return std::nullopt;
  if (delta == 0) return old;
  uint64_t extra = uint64_t(delta) * kPageSize;
  if (!budget_->charge(extra)) return std::nullopt;
  // Must come before reserve, since mremap may move the bytes and leave old pointers dangling. It
  // has already run if reserve then fails.
  if (before_grow) before_grow();
  if (!reserve(size_ + extra)) {
    budget_->give_back(extra);
    return std::nullopt;
  }
  size_ += extra;
  ++generation_;
  return old;
}

// The cap of 10000000 elements applies to the minimum here; a larger declared maximum is accepted
// and cut down by ceiling(). `init` is stored as given, so it must already be an encoded
// reference.
std::expected<std::shared_ptr<Table>, std::string> Table::create(TableType type, uint64_t init) {
  if (type.limits.min > 10000000 || (type.limits.has_max && type.limits.max < type.limits.min))
    return std::unexpected("invalid table limits");
  auto t = std::make_shared<Table>();
  t->type = type;
  try {
    t->elems.assign(type.limits.min, init);
  } catch (const std::bad_alloc&) {
    return std::unexpected("could not allocate table");
  }
  return t;
}

uint32_t Table::ceiling() const {
  uint32_t c = 10000000;
  if (type.limits.has_max && type.limits.max < c) c = type.limits.max;
  return c;
}

std::optional<uint32_t> Table::grow(uint32_t delta, uint64_t value) {
  uint32_t old = uint32_t(elems.size());
  if (uint64_t(old) + delta > ceiling()) return std::nullopt;
  try {
    // Doubling the capacity keeps repeated growth by one element from reallocating at each step: a
    // full table of 4 asked for 1 more reserves 8. A failed allocation here leaves the elements as
    // they were.
    if (elems.capacity() < old + delta) elems.reserve(std::max<size_t>({size_t(old) + delta, elems.capacity() * 2, 4}));
    elems.insert(elems.end(), delta, value);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return old;
}

Store::Store(std::shared_ptr<MemoryBudget> shared) : budget(std::move(shared)) {}

// Pooled stacks are still charged, and the budget may outlive this store, so their bytes must be
// handed back here.
Store::~Store() {
  for (const auto& s : stack_pool_) budget->give_back(s.size() * sizeof(uint64_t));
}

// Equal parameter and result lists get the same id, so signatures can be compared by id. Ids index
// types_ and are not released by collect.
uint32_t Store::intern_type(const FuncType& type) {
  auto key = std::make_pair(type.params, type.results);
  auto it = type_ids_.find(key);
  if (it != type_ids_.end()) return it->second;
  uint32_t id = uint32_t(types_.size());
  types_.push_back(type);
  type_ids_.emplace(std::move(key), id);
  return id;
}

// An unknown id answers an empty signature. The reference may dangle after a later intern_type,
// which can reallocate types_.
const FuncType& Store::type(uint32_t id) const {
  static const FuncType kEmpty;
  return id < types_.size() ? types_[id] : kEmpty;
}

// Freed ids are reused from the back of free_, so an id kept across a collection that freed it may
// later name a different function.
uint32_t Store::register_func(Func f) {
  if (!free_.empty()) {
    uint32_t id = free_.back();
    free_.pop_back();
    funcs_[id] = std::move(f);
    return id;
  }
  funcs_.push_back(std::move(f));
  return uint32_t(funcs_.size() - 1);
}

uint32_t Store::register_host(const FuncType& type, uint32_t host_index) {
  Func f;
  f.kind = Func::Host;
  f.index = host_index;
  f.type = intern_type(type);
  return register_func(std::move(f));
}

const FuncType* Store::func_type(uint32_t id) const {
  if (!func(id)) return nullptr;
  return &type(funcs_[id].type);
}

// An imported slot already holds a store id. A defined function is registered on first request and
// its id cached plus one, so store id 0 is cached as 1 and 0 still means unregistered. The new
// Func shares ownership of the instance and keeps it alive until collected. An index out of range
// answers UINT32_MAX.
uint32_t Store::func_id(const std::shared_ptr<Instance>& inst, uint32_t func_index) {
  if (func_index >= inst->funcs.size()) return UINT32_MAX;
  const Instance::FuncSlot& s = inst->funcs[func_index];
  if (s.imported) return s.id;
  uint32_t& cached = inst->defined_ids[s.id];
  if (cached) return cached - 1;
  Func f;
  f.kind = Func::Defined;
  f.index = s.id;
  f.instance = inst;
  f.type = inst->type_ids[inst->module->func_types[func_index]];
  uint32_t id = register_func(std::move(f));
  cached = id + 1;
  return id;
}

uint64_t Store::eval_const(const std::shared_ptr<Instance>& inst, const ConstExpr& expr) {
  std::vector<uint64_t> stack;
  auto pop = [&] {
    if (stack.empty()) return uint64_t(0);
    uint64_t v = stack.back();
    stack.pop_back();
    return v;
  };
  for (const ConstOp& op : expr) {
    switch (op.op) {
      case ConstOp::I32Const:
      case ConstOp::F32Const: stack.push_back(op.a); break;
      case ConstOp::I64Const:
      case ConstOp::F64Const: stack.push_back(op.b); break;
      case ConstOp::RefNull: stack.push_back(0); break;
      // May register the function as a side effect; an index that does not resolve becomes null.
      case ConstOp::RefFunc: {
        uint32_t id = func_id(inst, op.a);
        stack.push_back(id == UINT32_MAX ? 0 : uint64_t(id) + 1);
        break;
      }
      case ConstOp::GlobalGet: stack.push_back(op.a < inst->globals.size() ? inst->globals[op.a]->value : 0); break;
      default: {
        // The right operand lies on top, so it is popped first. The 32-bit results are cut to
        // their low half and kept zero-extended: 2 - 3 gives 4294967295.
        uint64_t b = pop(), a = pop(), r = 0;
        switch (op.op) {
          case ConstOp::I32Add: r = uint32_t(a + b); break;
          case ConstOp::I32Sub: r = uint32_t(a - b); break;
          case ConstOp::I32Mul: r = uint32_t(uint32_t(a) * uint32_t(b)); break;
          case ConstOp::I64Add: r = a + b; break;
          case ConstOp::I64Sub: r = a - b; break;
          case ConstOp::I64Mul: r = a * b; break;
        }
        stack.push_back(r);
      }
    }
  }
  return stack.empty() ? 0 : stack.back();
}

// The values share the instance's tables, memory and globals. An export whose target does not
// exist is left out of the list.
std::vector<ExportValue> Store::exports(const std::shared_ptr<Instance>& inst) {
  std::vector<ExportValue> out;
  for (const Export& e : inst->module->exports) {
    ExportValue v;
    v.name = e.name;
    v.value.kind = e.kind;
    switch (e.kind) {
      case 0: {
        uint32_t id = func_id(inst, e.index);
        if (id == UINT32_MAX) continue;
        v.value.func = id;
        break;
      }
      case 1:
        if (e.index >= inst->tables.size()) continue;
        v.value.table = inst->tables[e.index];
        break;
      case 2:
        if (!inst->memory) continue;
        v.value.memory = inst->memory;
        break;
      case 3:
        if (e.index >= inst->globals.size()) continue;
        v.value.global = inst->globals[e.index];
        break;
    }
    out.push_back(std::move(v));
  }
  return out;
}

// Marks from the roots with a work list instead of recursion, so long chains of instances do not
// deepen the native stack. `seen` stops cycles and repeated scans of tables, globals and
// instances.
Store::Collected Store::collect(const std::vector<uint32_t>& funcs, const std::vector<const Table*>& tables,
                                const std::vector<const Global*>& globals) {
  Collected out;
  std::vector<uint8_t> marked(funcs_.size(), 0);
  std::vector<uint32_t> work;
  std::set<const void*> seen;
  auto func_ref = [&](uint64_t id) {
    if (id < funcs_.size() && !marked[id]) {
      marked[id] = 1;
      work.push_back(uint32_t(id));
    }
  };
  // A reference slot: 0 is null, otherwise the function id or extern index plus one.
  auto slot = [&](ValType type, uint64_t value) {
    if (value == 0) return;
    if (type == kFuncRef) func_ref(value - 1);
    else if (type == kExternRef) out.externs.push_back(value - 1);
  };
  auto table = [&](const Table* t) {
    if (seen.insert(t).second)
      for (uint64_t v : t->elems) slot(t->type.elem, v);
  };
  auto global = [&](const Global* g) {
    if (seen.insert(g).second) slot(g->type, g->value);
  };
  auto instance = [&](const Instance* inst) {
    if (!seen.insert(inst).second) return;
    for (const Instance::FuncSlot& s : inst->funcs)
      if (s.imported) func_ref(s.id);
    // One reached function keeps all registered functions of its instance, so the ids cached in
    // defined_ids stay valid.
    for (uint32_t d : inst->defined_ids)
      if (d) func_ref(d - 1);
    for (const auto& t : inst->tables) table(t.get());
    for (const auto& g : inst->globals) global(g.get());
    for (size_t s = 0; s < inst->elem_segments.size(); ++s) {
      ValType type = s < inst->module->elems.size() ? inst->module->elems[s].elem : kFuncRef;
      for (uint64_t v : inst->elem_segments[s]) slot(type, v);
    }
  };
  for (uint32_t id : funcs) func_ref(id);
  for (const Table* t : tables) table(t);
  for (const Global* g : globals) global(g);
  while (!work.empty()) {
    uint32_t id = work.back();
    work.pop_back();
    if (funcs_[id].kind == Func::Defined && funcs_[id].instance) instance(funcs_[id].instance.get());
  }
  // Clearing a Func drops its share of the instance. The entry stays in funcs_, because removing
  // it would shift the ids of the survivors.
  for (uint32_t id = 0; id < funcs_.size(); ++id) {
    Func& f = funcs_[id];
    if (marked[id] || f.kind == Func::Free) continue;
    if (f.kind == Func::Host) out.host_indices.push_back(f.index);
    f = Func{};
    f.kind = Func::Free;
    free_.push_back(id);
    out.funcs.push_back(id);
  }
  // Several slots may hold the same extern, so duplicates are removed after sorting.
  std::sort(out.externs.begin(), out.externs.end());
  out.externs.erase(std::unique(out.externs.begin(), out.externs.end()), out.externs.end());
  return out;
}

namespace {

// The least slots a stack is made with, and the most a kept stack may hold.
constexpr size_t kLeastStack = 1024;
constexpr size_t kMostKeptStack = 131072;
// Kept stacks stay charged, so an idle pool holds at most 4 * 131072 * 8 bytes, or 4 MiB, of the
// budget.
constexpr size_t kKeptStacks = 4;

}  // namespace

// A reused stack still holds values from its last call; newly added slots alone are zeroed. When
// growth is refused, the stack goes back to the pool with its charge unchanged.
std::optional<std::vector<uint64_t>> Store::take_stack(size_t slots) {
  std::vector<uint64_t> s;
  if (!stack_pool_.empty()) {
    s = std::move(stack_pool_.back());
    stack_pool_.pop_back();
  }
  if (s.size() >= slots) return s;
  if (!resize_stack(s, std::max(slots, kLeastStack))) {
    return_stack(std::move(s));
    return std::nullopt;
  }
  return s;
}

bool Store::grow_stack(std::vector<uint64_t>& stack, size_t slots, size_t most) {
  if (slots > most) return false;
  // At least double; near the end of the budget, take what it has left in
  // one step rather than a few slots at every call.
  uint64_t left = (budget->limit - std::min(budget->limit, budget->used())) / sizeof(uint64_t);
  // With 1024 slots and 1100 needed this picks 2048; with room for 500 more it picks 1524, and
  // with room for 50 it gets 1074 and fails. The charge in resize_stack still decides, as other
  // threads may spend the budget meanwhile.
  size_t n = std::min<uint64_t>({std::max(stack.size() * 2, slots), most, stack.size() + left});
  return n >= slots && (resize_stack(stack, n) || resize_stack(stack, slots));
}

// Grows `stack` to exactly `slots`, charging the growth.
bool Store::resize_stack(std::vector<uint64_t>& stack, size_t slots) {
  // `slots` must not be below the current size, or this subtraction wraps.
  uint64_t extra = (slots - stack.size()) * sizeof(uint64_t);
  if (!budget->charge(extra)) return false;
  try {
    // Reserving first keeps resize from choosing a larger capacity than the charge covers.
    stack.reserve(slots);
    stack.resize(slots, 0);
  } catch (const std::bad_alloc&) {
    budget->give_back(extra);
    return false;
  }
  return true;
}

// The charge is worked out from the size, so a stack must come back with the length it was charged
// for.
void Store::return_stack(std::vector<uint64_t> stack) {
  if (stack.empty()) return;
  if (stack_pool_.size() < kKeptStacks && stack.size() <= kMostKeptStack) {
    stack_pool_.push_back(std::move(stack));
    return;
  }
  budget->give_back(stack.size() * sizeof(uint64_t));
}

}  // namespace wasm
