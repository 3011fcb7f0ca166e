#include "wasm/store.h"

#include <cstring>

namespace wasm {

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

bool MemoryBudget::charge(uint64_t bytes) {
  if (used + bytes < used || used + bytes > limit) return false;
  used += bytes;
  return true;
}

std::expected<std::shared_ptr<Memory>, std::string> Memory::create(const std::shared_ptr<MemoryBudget>& budget, Limits limits) {
  if (limits.min > 65536 || (limits.has_max && (limits.max > 65536 || limits.max < limits.min)))
    return std::unexpected("invalid memory limits");
  uint64_t bytes = uint64_t(limits.min) * kPageSize;
  if (!budget->charge(bytes)) return std::unexpected("could not allocate memory (over the page's wasm memory budget)");
  std::shared_ptr<Memory> m(new Memory(budget));
  try {
    m->bytes_.resize(bytes);
  } catch (const std::bad_alloc&) {
    return std::unexpected("could not allocate memory");
  }
  m->declared_ = limits;
  m->max_pages_ = limits.has_max && limits.max < 65536 ? limits.max : 65536;
  return m;
}

Memory::~Memory() { budget_->give_back(bytes_.size()); }

bool Memory::can_grow(uint32_t delta) const {
  uint64_t old = pages();
  return old + delta <= max_pages_ && budget_->used + uint64_t(delta) * kPageSize <= budget_->limit;
}

std::optional<uint32_t> Memory::grow(uint32_t delta) {
  uint32_t old = pages();
  if (uint64_t(old) + delta > max_pages_) return std::nullopt;
  if (delta == 0) return old;
  uint64_t extra = uint64_t(delta) * kPageSize;
  if (!budget_->charge(extra)) return std::nullopt;
  if (before_grow) before_grow();
  try {
    bytes_.resize(bytes_.size() + extra);
    bytes_.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    budget_->give_back(extra);
    return std::nullopt;
  }
  ++generation_;
  return old;
}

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
    if (elems.capacity() < old + delta) elems.reserve(std::max<size_t>({size_t(old) + delta, elems.capacity() * 2, 4}));
    elems.insert(elems.end(), delta, value);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return old;
}

Store::Store() : budget(std::make_shared<MemoryBudget>()) {}

uint32_t Store::intern_type(const FuncType& type) {
  auto key = std::make_pair(type.params, type.results);
  auto it = type_ids_.find(key);
  if (it != type_ids_.end()) return it->second;
  uint32_t id = uint32_t(types_.size());
  types_.push_back(type);
  type_ids_.emplace(std::move(key), id);
  return id;
}

const FuncType& Store::type(uint32_t id) const {
  static const FuncType kEmpty;
  return id < types_.size() ? types_[id] : kEmpty;
}

uint32_t Store::register_func(Func f) {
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
  if (id >= funcs_.size()) return nullptr;
  return &type(funcs_[id].type);
}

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
      case ConstOp::RefFunc: {
        uint32_t id = func_id(inst, op.a);
        stack.push_back(id == UINT32_MAX ? 0 : uint64_t(id) + 1);
        break;
      }
      case ConstOp::GlobalGet: stack.push_back(op.a < inst->globals.size() ? inst->globals[op.a]->value : 0); break;
      default: {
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

std::vector<uint64_t> Store::take_stack() {
  if (stack_pool_.empty()) return std::vector<uint64_t>(131072, 0);
  std::vector<uint64_t> s = std::move(stack_pool_.back());
  stack_pool_.pop_back();
  return s;
}

void Store::return_stack(std::vector<uint64_t> stack) {
  if (stack_pool_.size() < 4) stack_pool_.push_back(std::move(stack));
}

}  // namespace wasm
