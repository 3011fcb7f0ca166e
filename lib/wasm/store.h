// The runtime store of one realm: functions, signatures, memories under the page's budget, tables, globals, instances.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wasm/module.h"

namespace wasm {

enum class Trap : uint8_t {
  Unreachable = 0,
  MemoryOutOfBounds = 1,
  TableOutOfBounds = 2,
  DivideByZero = 3,
  IntegerOverflow = 4,
  InvalidConversion = 5,
  NullFunction = 6,
  SignatureMismatch = 7,
  StackOverflow = 8,
  Interrupted = 9,
  HostException = 10,
  None = 255,
};
const char* trap_text(Trap t);

inline constexpr uint64_t kPageSize = 65536;

inline constexpr uint64_t kDefaultBudget = uint64_t(1) << 30;

// What the memories and value stacks of the realms sharing it may hold
// together: a page and its frames, or every worker of the browser. Charges
// may come from several threads at once.
class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t limit = kDefaultBudget) : limit(limit) {}
  uint64_t limit;
  // Adds `bytes` unless that would pass the limit; answers whether it did.
  bool charge(uint64_t bytes);
  // Takes `bytes` off, never below 0.
  void give_back(uint64_t bytes);
  uint64_t used() const { return used_.load(std::memory_order_relaxed); }
  bool fits(uint64_t bytes) const {
    uint64_t now = used();
    return now + bytes >= now && now + bytes <= limit;
  }

 private:
  std::atomic<uint64_t> used_{0};
};

// A linear memory. Its bytes live in a mapping with room to grow into: the
// room at least doubles when it runs out and moves without a copy, so growing
// a page at a time costs no more in all than growing once. Only the length is
// charged to the budget and seen by code and scripts; the room past it is
// never written, so it reads 0 once it is in the length.
class Memory {
 public:
  static std::expected<std::shared_ptr<Memory>, std::string> create(const std::shared_ptr<MemoryBudget>& budget, Limits limits);
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  uint8_t* data() { return data_; }
  uint64_t size() const { return size_; }
  uint32_t pages() const { return uint32_t(size_ / kPageSize); }
  const Limits& declared() const { return declared_; }
  uint32_t max_pages() const { return max_pages_; }
  uint64_t generation() const { return generation_; }
  // Answers the old page count, or none when the growth is refused. Before the
  // storage moves, `before_grow` runs so a script view over the old bytes can let go.
  std::optional<uint32_t> grow(uint32_t delta);
  bool can_grow(uint32_t delta) const;
  std::function<void()> before_grow;

 private:
  explicit Memory(std::shared_ptr<MemoryBudget> budget) : budget_(std::move(budget)) {}
  bool reserve(uint64_t bytes);
  std::shared_ptr<MemoryBudget> budget_;
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t room_ = 0;  // bytes mapped, at least size_
  Limits declared_;
  uint32_t max_pages_ = 65536;
  uint64_t generation_ = 0;
};

struct Table {
  TableType type;
  std::vector<uint64_t> elems;

  static std::expected<std::shared_ptr<Table>, std::string> create(TableType type, uint64_t init);
  uint32_t ceiling() const;
  std::optional<uint32_t> grow(uint32_t delta, uint64_t value);
};

struct Global {
  uint64_t value = 0;
  uint8_t mut = 0;
  ValType type = kI32;
};

struct Instance;

struct Func {
  enum Kind : uint8_t { Defined, Host, Free };
  Kind kind = Defined;
  uint32_t index = 0;  // defined-function index, or the host function's index
  std::shared_ptr<Instance> instance;
  uint32_t type = 0;  // store type id
};

// What an import is bound to.
struct Extern {
  uint8_t kind = 0;  // 0 function, 1 table, 2 memory, 3 global
  uint32_t func = 0;
  std::shared_ptr<Table> table;
  std::shared_ptr<Memory> memory;
  std::shared_ptr<Global> global;
};

struct ExportValue {
  std::string name;
  Extern value;
};

struct Instance {
  struct FuncSlot {
    bool imported = false;
    uint32_t id = 0;  // store id (imported) or defined index
  };
  std::shared_ptr<const Module> module;
  std::vector<FuncSlot> funcs;
  std::vector<uint32_t> defined_ids;  // id + 1, 0 while unregistered
  std::vector<uint32_t> type_ids;
  std::vector<std::shared_ptr<Table>> tables;
  std::vector<std::shared_ptr<Global>> globals;
  std::vector<uint8_t> data_dropped;
  std::shared_ptr<Memory> memory;
  std::vector<std::vector<uint64_t>> elem_segments;
};

class Store;

// Calls a host function: reads the arguments from the first parameter-count
// slots and leaves the results in the first result-count slots.
using HostCall = std::function<Trap(void* context, uint32_t host_index, const FuncType& type, uint64_t* slots)>;

class Store {
 public:
  explicit Store(std::shared_ptr<MemoryBudget> shared = std::make_shared<MemoryBudget>());
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::shared_ptr<MemoryBudget> budget;
  std::function<bool()> interrupt_check;
  HostCall host_call;

  uint32_t intern_type(const FuncType& type);
  const FuncType& type(uint32_t id) const;
  uint32_t register_func(Func f);
  uint32_t register_host(const FuncType& type, uint32_t host_index);
  size_t func_count() const { return funcs_.size(); }
  const Func* func(uint32_t id) const {
    return id < funcs_.size() && funcs_[id].kind != Func::Free ? &funcs_[id] : nullptr;
  }
  const FuncType* func_type(uint32_t id) const;

  uint32_t func_id(const std::shared_ptr<Instance>& inst, uint32_t func_index);
  uint64_t eval_const(const std::shared_ptr<Instance>& inst, const ConstExpr& expr);
  std::vector<ExportValue> exports(const std::shared_ptr<Instance>& inst);

  // Runs function `id` with `args`; answers its results or the trap that ended it.
  std::expected<std::vector<uint64_t>, Trap> invoke(uint32_t id, const std::vector<uint64_t>& args, void* host_context);

  // What a collection gave back, and the extern references still in use.
  struct Collected {
    std::vector<uint32_t> funcs;         // function ids now free for reuse
    std::vector<uint32_t> host_indices;  // host functions no longer called
    std::vector<uint64_t> externs;       // extern reference indices still held, sorted
  };
  // Frees every function that neither `funcs` nor the contents of `tables` and
  // `globals` reach, directly or through the instances, tables and globals of
  // reached functions; an instance whose functions all go is released with its
  // memory, tables and globals. Must not run while a call is running.
  Collected collect(const std::vector<uint32_t>& funcs, const std::vector<const Table*>& tables,
                    const std::vector<const Global*>& globals);
  size_t live_funcs() const { return funcs_.size() - free_.size(); }

  // Value stacks of calls, charged to the budget by their size. A stack of at
  // least `slots` slots, or none when the budget refuses it.
  std::optional<std::vector<uint64_t>> take_stack(size_t slots);
  // Grows `stack` to at least `slots`, at least doubling it but never past
  // `most`; false when the budget refuses.
  bool grow_stack(std::vector<uint64_t>& stack, size_t slots, size_t most);
  // Keeps a few stacks of modest size for the next calls, frees the rest.
  void return_stack(std::vector<uint64_t> stack);

 private:
  std::vector<Func> funcs_;
  std::vector<uint32_t> free_;
  std::vector<FuncType> types_;
  std::map<std::pair<std::vector<ValType>, std::vector<ValType>>, uint32_t> type_ids_;
  std::vector<std::vector<uint64_t>> stack_pool_;
  bool resize_stack(std::vector<uint64_t>& stack, size_t slots);
};

// Why an instantiation failed.
struct InstantiateError {
  enum Kind : uint8_t { Link, Range, Trapped };
  Kind kind = Link;
  std::string message;
  Trap trap = Trap::None;
};

// Links `module` against `imports` (one per import, in order), creates its
// tables, memory and globals, applies its segments and runs its start function.
std::expected<std::shared_ptr<Instance>, InstantiateError> instantiate(
    Store& store, const std::shared_ptr<const Module>& module, const std::vector<Extern>& imports, void* host_context);

}  // namespace wasm
