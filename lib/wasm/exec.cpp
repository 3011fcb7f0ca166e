// The interpreter: a dispatch loop over register code, with traps, calls and the interrupt countdown.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "wasm/store.h"

namespace wasm {

namespace {

// Runs WebAssembly functions held as register code, whose instructions address slots of the
// current frame. Store::invoke calls a host function directly, or lays the arguments at the bottom
// of a borrowed stack and hands it to Run::execute, which jumps from label to label until the
// outermost function returns or a trap ends the run. Frames overlap on that stack: a call's
// arguments already sit where the callee's frame begins, and its results are left in the same
// place. The loop caches the frame pointer and the memory's address and length, so whatever may
// move the stack or memory must refresh them.
constexpr size_t kMaxStack = 1114112;
// Counts return records, and the entry function pushes none, so 40000 nested calls fit and the
// next one traps. The slot limit is separate: calls that each move the base up by 28 slots or more
// run into kMaxStack first.
constexpr size_t kMaxDepth = 40000;
// Number of backward jumps and wasm calls between two runs of interrupt_check. Forward jumps and
// host calls do not count towards it.
constexpr uint32_t kPollEvery = 65536;

// Holds indexes rather than pointers because the stack may be reallocated while the callee runs. A
// return rebuilds fp from base, and looks up body, code and targets again from func.
struct ReturnRecord {
  std::shared_ptr<Instance> instance;  // set when the call crossed into another instance
  // Index of the instruction after the call, so that a return resumes past it.
  uint32_t pc = 0;
  uint32_t base = 0;
  uint32_t func = 0;
};

// Slots are untyped 64-bit words. A 32-bit float sits in the low half, and the high half is
// ignored on reading.
inline float f32(uint64_t s) { return std::bit_cast<float>(uint32_t(s)); }
inline double f64(uint64_t s) { return std::bit_cast<double>(s); }
// The uint32_t step leaves the high half of the slot zero, as for 32-bit integers.
inline uint64_t bits(float f) { return std::bit_cast<uint32_t>(f); }
inline uint64_t bits(double f) { return std::bit_cast<uint64_t>(f); }

// Sets the top mantissa bit of a NaN and leaves other values alone. The rounding functions may
// hand a signaling NaN back unchanged, whereas the result here has to be a quiet one: 0x7F800001
// becomes 0x7FC00001.
template <class F>
inline F quiet(F r) {
  if constexpr (sizeof(F) == 4) {
    if (std::isnan(r)) return std::bit_cast<float>(std::bit_cast<uint32_t>(r) | 0x00400000u);
  } else {
    if (std::isnan(r)) return std::bit_cast<double>(std::bit_cast<uint64_t>(r) | 0x0008000000000000ull);
  }
  return r;
}

// The sum in the NaN case yields a quiet NaN. When neither operand is smaller they are equal, so
// their bits match except for the pair +0 and -0; OR then keeps the sign bit and gives -0.
template <class F, class U>
inline F fmin(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (a < b) return a;
  if (b < a) return b;
  return std::bit_cast<F>(U(std::bit_cast<U>(a) | std::bit_cast<U>(b)));
}
// Mirror of fmin: for +0 and -0 the AND clears the sign bit and gives +0, while equal nonzero
// values come through unchanged.
template <class F, class U>
inline F fmax(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (a > b) return a;
  if (b > a) return b;
  return std::bit_cast<F>(U(std::bit_cast<U>(a) & std::bit_cast<U>(b)));
}

// Truncation toward zero of `x`, which must lie strictly between lo and hi.
template <class I, class F>
inline Trap trunc(F x, F lo, F hi, I& out) {
  // NaN fails both comparisons below, so without this test it would be reported as an overflow
  // instead.
  if (std::isnan(x)) return Trap::InvalidConversion;
  // The range has to be settled before the cast, since converting an out-of-range float to an
  // integer is undefined in C++.
  if (!(x > lo && x < hi)) return Trap::IntegerOverflow;
  out = I(x);
  return Trap::None;
}

// Clamps instead of trapping, with NaN giving 0. F(max) may round up: for int32_t and float it is
// 2147483648, which is why the test is >=; a float below that is at most 2147483520 and casts
// exactly. For unsigned types a negative x such as -0.5 gives 0.
template <class I, class F>
inline I trunc_sat(F x) {
  if (std::isnan(x)) return 0;
  if (x <= F(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (x >= F(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return I(x);
}

// The mask keeps the count in 0..31 before it becomes an int, so rotating by 33 equals rotating by
// 1.
inline uint32_t rotl32(uint32_t x, uint32_t k) { return std::rotl(x, int(k & 31)); }
inline uint32_t rotr32(uint32_t x, uint32_t k) { return std::rotr(x, int(k & 31)); }

// State of one invocation. A nested invoke builds its own Run with its own stack and records, so
// the two do not disturb each other's frames.
struct Run {
  Store& store;
  void* host;
  // Refers to the vector owned by invoke, which reads the results from its first slots after
  // execute returns.
  std::vector<uint64_t>& stack;
  // One entry per active wasm call below the entry function; when it is empty, a return ends the
  // run.
  std::vector<ReturnRecord> records;

  // May reallocate the vector, so callers must recompute fp afterwards. The limit is in slots of 8
  // bytes.
  Trap grow_stack(size_t needed) {
    return store.grow_stack(stack, needed, kMaxStack) ? Trap::None : Trap::StackOverflow;
  }

  Trap execute(std::shared_ptr<Instance> entry, uint32_t entry_func);
};

// Expects the arguments in the first slots of the stack and the entry function's other locals
// already zeroed. On Trap::None the results start at slot 0; after a trap the stack contents mean
// nothing.
Trap Run::execute(std::shared_ptr<Instance> entry, uint32_t entry_func) {
  Instance* inst = entry.get();
  std::shared_ptr<Instance> current_ref = entry;  // keeps the running instance alive across a crossing
  uint32_t func = entry_func;
  size_t base = 0;
  const FuncBody* body = &inst->module->bodies[func];
  const Instr* code = body->code.data();
  const Instr* pc = code;
  const uint32_t* targets = body->targets.data();
  uint64_t* fp = stack.data();
  // The memory's address and length are cached for the load and store handlers. Without a memory
  // the length is 0, so every load and store fails its bounds check before the null pointer is
  // used.
  Memory* memory = inst->memory.get();
  uint8_t* mem = memory ? memory->data() : nullptr;
  uint64_t mem_len = memory ? memory->size() : 0;
  // Local to this run, so a nested invoke starts a full count of its own.
  uint32_t countdown = kPollEvery;
  Trap trap = Trap::None;
  // The callee of the call being made; the dispatch jumps cross no scopes, so they live here.
  uint32_t callee_id = 0;
  const Func* callee = nullptr;
  uint32_t callee_index = 0;

  // Indexed directly by Instr::op through the computed goto of GCC and Clang, so the order must
  // match the opcode numbering. Two of the slots lead to op_unreachable.
  static void* const kLabels[] = {
#define L(x) &&op_##x,
      L(copy) L(const32) L(const64) L(global_get) L(ref_func) L(memory_size) L(memory_grow) L(table_get) L(table_size)
      L(i32_load) L(i32_load_add) L(i32_load_add_shl) L(i32_add_shl) L(select)
      L(i32_div_u_imm) L(i32_rem_u_imm) L(i32_div_s_imm) L(i32_rem_s_imm)
      L(i64_load)
      L(i32_load8_s) L(i32_load8_u) L(i32_load16_s) L(i32_load16_u) L(i64_load8_s) L(i64_load16_s) L(i64_load32_s)
      L(i32_eqz) L(i32_clz) L(i32_ctz) L(i32_popcnt) L(i64_eqz) L(i64_clz) L(i64_ctz) L(i64_popcnt)
      L(f32_abs) L(f32_neg) L(f32_ceil) L(f32_floor) L(f32_trunc) L(f32_nearest) L(f32_sqrt)
      L(f64_abs) L(f64_neg) L(f64_ceil) L(f64_floor) L(f64_trunc) L(f64_nearest) L(f64_sqrt)
      L(i32_wrap_i64) L(i32_trunc_f32_s) L(i32_trunc_f32_u) L(i32_trunc_f64_s) L(i32_trunc_f64_u)
      L(i64_extend_i32_s)
      L(i64_trunc_f32_s) L(i64_trunc_f32_u) L(i64_trunc_f64_s) L(i64_trunc_f64_u)
      L(f32_convert_i32_s) L(f32_convert_i32_u) L(f32_convert_i64_s) L(f32_convert_i64_u) L(f32_demote_f64)
      L(f64_convert_i32_s) L(f64_convert_i32_u) L(f64_convert_i64_s) L(f64_convert_i64_u) L(f64_promote_f32)
      L(i32_extend8_s) L(i32_extend16_s) L(i64_extend8_s) L(i64_extend16_s) L(i64_extend32_s)
      L(i32_trunc_sat_f32_s) L(i32_trunc_sat_f32_u) L(i32_trunc_sat_f64_s) L(i32_trunc_sat_f64_u)
      L(i64_trunc_sat_f32_s) L(i64_trunc_sat_f32_u) L(i64_trunc_sat_f64_s) L(i64_trunc_sat_f64_u)
      L(i32_add) L(i32_sub) L(i32_mul) L(i32_div_s) L(i32_div_u) L(i32_rem_s) L(i32_rem_u) L(i32_and) L(i32_or) L(i32_xor)
      L(i32_shl) L(i32_shr_s) L(i32_shr_u) L(i32_rotl) L(i32_rotr)
      L(i32_eq) L(i32_ne) L(i32_lt_s) L(i32_lt_u) L(i32_gt_s) L(i32_gt_u) L(i32_le_s) L(i32_le_u) L(i32_ge_s) L(i32_ge_u)
      L(i64_add) L(i64_sub) L(i64_mul) L(i64_div_s) L(i64_div_u) L(i64_rem_s) L(i64_rem_u) L(i64_and) L(i64_or) L(i64_xor)
      L(i64_shl) L(i64_shr_s) L(i64_shr_u) L(i64_rotl) L(i64_rotr)
      L(i64_eq) L(i64_ne) L(i64_lt_s) L(i64_lt_u) L(i64_gt_s) L(i64_gt_u) L(i64_le_s) L(i64_le_u) L(i64_ge_s) L(i64_ge_u)
      L(f32_add) L(f32_sub) L(f32_mul) L(f32_div) L(f32_min) L(f32_max) L(f32_copysign)
      L(f32_eq) L(f32_ne) L(f32_lt) L(f32_gt) L(f32_le) L(f32_ge)
      L(f64_add) L(f64_sub) L(f64_mul) L(f64_div) L(f64_min) L(f64_max) L(f64_copysign)
      L(f64_eq) L(f64_ne) L(f64_lt) L(f64_gt) L(f64_le) L(f64_ge)
      L(i32_add_imm) L(i32_mul_imm) L(i32_and_imm) L(i32_or_imm) L(i32_xor_imm) L(i32_shl_imm) L(i32_shr_s_imm) L(i32_shr_u_imm)
      L(i32_eq_imm) L(i32_ne_imm) L(i32_lt_s_imm) L(i32_lt_u_imm) L(i32_gt_s_imm) L(i32_gt_u_imm) L(i32_le_s_imm) L(i32_le_u_imm) L(i32_ge_s_imm) L(i32_ge_u_imm)
      L(i64_add_imm) L(i64_mul_imm) L(i64_and_imm) L(i64_or_imm) L(i64_xor_imm) L(i64_shl_imm) L(i64_shr_s_imm) L(i64_shr_u_imm)
      L(i64_eq_imm) L(i64_ne_imm) L(i64_lt_s_imm) L(i64_lt_u_imm) L(i64_gt_s_imm) L(i64_gt_u_imm)
      L(br) L(br_if) L(br_unless)
      L(br_eq) L(br_ne) L(br_lt_s) L(br_lt_u) L(br_gt_s) L(br_gt_u) L(br_le_s) L(br_le_u) L(br_ge_s) L(br_ge_u)
      L(br_eq_imm) L(br_ne_imm) L(br_lt_s_imm) L(br_lt_u_imm) L(br_gt_s_imm) L(br_gt_u_imm) L(br_le_s_imm) L(br_le_u_imm) L(br_ge_s_imm) L(br_ge_u_imm)
      L(unreachable) L(br_table) L(call) L(call_import) L(call_indirect) L(return_void) L(return_one) L(return_many)
      L(global_set) L(i32_store) L(unreachable) L(i64_store) L(i32_store8) L(i32_store16)
      L(memory_init) L(data_drop) L(memory_copy) L(memory_fill) L(table_init) L(elem_drop) L(table_copy) L(table_grow) L(table_fill) L(table_set)
#undef L
  };
  // Catches a missing or extra label only; two swapped entries would still compile and run the
  // wrong handler.
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kOpCount);

// There is no range check on op and no end-of-code test, so each path through a body has to finish
// in a jump, a return or a trap.
#define DISPATCH() goto* kLabels[pc->op]
#define NEXT() \
  do {         \
    ++pc;      \
    DISPATCH(); \
  } while (0)
// Leaves through the common exit, whatever the call depth: frames are not unwound one by one.
#define TRAP(t)  \
  do {           \
    trap = (t);  \
    goto out;    \
  } while (0)
// Operand shorthands that read through the current fp and pc, so they change meaning as soon as
// either is updated. D is also an input in stores, compare-and-branch and the bulk operations.
#define D fp[pc->d]
#define A fp[pc->a]
#define B fp[pc->b]
#define A32 uint32_t(fp[pc->a])
#define B32 uint32_t(fp[pc->b])
// Resets the counter before asking the host, so a refused interrupt is followed by another full
// interval. An unset interrupt_check means that the run is never interrupted.
#define POLL()                                                                   \
  do {                                                                           \
    if (--countdown == 0) {                                                      \
      countdown = kPollEvery;                                                    \
      if (store.interrupt_check && store.interrupt_check()) TRAP(Trap::Interrupted); \
    }                                                                            \
  } while (0)
// Targets are instruction indexes within the current body. A jump back, or to itself, polls first:
// a loop has to take such a jump, so even an empty endless loop can be interrupted, while forward
// jumps stay cheap.
#define JUMP(t)                                 \
  do {                                          \
    const Instr* to_ = code + (t);              \
    if (to_ <= pc) POLL();                      \
    pc = to_;                                   \
    DISPATCH();                                 \
  } while (0)
#define UN32(name, expr)  \
  op_##name : {           \
    uint32_t x = A32;     \
    D = uint32_t(expr);   \
    NEXT();               \
  }
#define UN64(name, expr)  \
  op_##name : {           \
    uint64_t x = A;       \
    D = uint64_t(expr);   \
    NEXT();               \
  }
// Both operands are copied before D is written, so the destination may be the same slot as a
// source. The uint32_t cast keeps the high half of the slot zero, which br_if, br_unless and
// select rely on when they test the whole 64-bit word.
#define BIN32(name, expr)         \
  op_##name : {                   \
    uint32_t x = A32, y = B32;    \
    D = uint32_t(expr);           \
    NEXT();                       \
  }
#define BIN64(name, expr)     \
  op_##name : {               \
    uint64_t x = A, y = B;    \
    D = uint64_t(expr);       \
    NEXT();                   \
  }
#define IMM32(name, expr)           \
  op_##name : {                     \
    uint32_t x = A32, y = pc->c;    \
    D = uint32_t(expr);             \
    NEXT();                         \
  }
// The 32-bit immediate is sign-extended, so c = 0xFFFFFFFE adds -2 in i64_add_imm rather than
// 4294967294.
#define IMM64(name, expr)                                  \
  op_##name : {                                            \
    uint64_t x = A, y = uint64_t(int64_t(int32_t(pc->c))); \
    D = uint64_t(expr);                                    \
    NEXT();                                                \
  }
#define FUN32(name, expr) \
  op_##name : {           \
    float x = f32(A);     \
    D = bits(float(expr)); \
    NEXT();               \
  }
#define FUN64(name, expr)  \
  op_##name : {            \
    double x = f64(A);     \
    D = bits(double(expr)); \
    NEXT();                \
  }
#define FBIN32(name, expr)        \
  op_##name : {                   \
    float x = f32(A), y = f32(B); \
    D = bits(float(expr));        \
    NEXT();                       \
  }
#define FBIN64(name, expr)          \
  op_##name : {                     \
    double x = f64(A), y = f64(B);  \
    D = bits(double(expr));         \
    NEXT();                         \
  }
#define FCMP32(name, expr)        \
  op_##name : {                   \
    float x = f32(A), y = f32(B); \
    D = uint64_t(expr);           \
    NEXT();                       \
  }
#define FCMP64(name, expr)          \
  op_##name : {                     \
    double x = f64(A), y = f64(B);  \
    D = uint64_t(expr);             \
    NEXT();                         \
  }
// The address is summed in 64 bits, so it cannot wrap: base 0xFFFFFFFF with offset 1 gives
// 0x100000000 and is checked as such. memcpy allows unaligned addresses. Casting v to R
// sign-extends when T is signed: byte 0x80 read by i32_load8_s gives 0xFFFFFF80.
#define LOAD(name, T, R)                                            \
  op_##name : {                                                     \
    uint64_t ea = uint64_t(A32) + pc->c;                            \
    if (ea + sizeof(T) > mem_len) TRAP(Trap::MemoryOutOfBounds);    \
    T v;                                                            \
    std::memcpy(&v, mem + ea, sizeof(T));                           \
    D = R(v);                                                       \
    NEXT();                                                         \
  }
// Here d names the address slot and a the value. The bounds check covers the full width before
// anything is written, so a trapping store leaves memory untouched.
#define STORE(name, T)                                              \
  op_##name : {                                                     \
    uint64_t ea = uint64_t(uint32_t(D)) + pc->c;                    \
    if (ea + sizeof(T) > mem_len) TRAP(Trap::MemoryOutOfBounds);    \
    T v = T(A);                                                     \
    std::memcpy(mem + ea, &v, sizeof(T));                           \
    NEXT();                                                         \
  }
// Fuses a 32-bit comparison with a branch: d and a are the operands and c is the target.
#define BRCMP(name, expr)                 \
  op_##name : {                           \
    uint32_t x = uint32_t(D), y = A32;    \
    if (expr) JUMP(pc->c);                \
    NEXT();                               \
  }
// The constant takes imm() and the target is in c, unlike plain br, where imm() is the target.
#define BRCMPI(name, expr)                          \
  op_##name : {                                     \
    uint32_t x = uint32_t(D), y = pc->imm();        \
    if (expr) JUMP(pc->c);                          \
    NEXT();                                         \
  }
// Reads the cached pair again. It must follow anything that can grow the memory or change the
// memory pointer, or later accesses would use a stale address and length.
#define REFRESH_MEMORY()                          \
  do {                                            \
    mem = memory ? memory->data() : nullptr;      \
    mem_len = memory ? memory->size() : 0;        \
  } while (0)

  // The records are still empty here, so a failure can return directly instead of going through
  // out.
  if (base + body->frame_slots > stack.size()) {
    trap = grow_stack(base + body->frame_slots);
    if (trap != Trap::None) return trap;
    fp = stack.data();
  }
  DISPATCH();

op_copy: D = A; NEXT();
op_const32: D = pc->imm(); NEXT();
// The low half comes from imm() and the high half from c.
op_const64: D = uint64_t(pc->imm()) | (uint64_t(pc->c) << 32); NEXT();
op_global_get: D = inst->globals[pc->imm()]->value; NEXT();
op_global_set: inst->globals[pc->imm()]->value = D; NEXT();
// A reference is stored as the function id plus one, leaving 0 for null; call_indirect subtracts
// the one again.
op_ref_func: {
  uint32_t id = store.func_id(current_ref, pc->imm());
  D = uint64_t(id) + 1;
  NEXT();
}
op_memory_size: D = mem_len / kPageSize; NEXT();
// A failed grow, or one without a memory, yields 0xFFFFFFFF, which is -1 as an i32. Growing may
// move the bytes, hence the refresh before the next instruction.
op_memory_grow: {
  uint32_t delta = A32;
  std::optional<uint32_t> old = memory ? memory->grow(delta) : std::nullopt;
  D = old ? *old : 0xFFFFFFFFu;
  REFRESH_MEMORY();
  NEXT();
}
op_table_get: {
  if (pc->c >= inst->tables.size()) TRAP(Trap::TableOutOfBounds);
  const Table& t = *inst->tables[pc->c];
  uint32_t i = A32;
  if (i >= t.elems.size()) TRAP(Trap::TableOutOfBounds);
  D = t.elems[i];
  NEXT();
}
op_table_set: {
  if (pc->c >= inst->tables.size()) TRAP(Trap::TableOutOfBounds);
  Table& t = *inst->tables[pc->c];
  uint32_t i = uint32_t(D);
  if (i >= t.elems.size()) TRAP(Trap::TableOutOfBounds);
  t.elems[i] = A;
  NEXT();
}
op_table_size: D = inst->tables[pc->imm()]->elems.size(); NEXT();
// The initial value is in slot d and the count in d + 1. The old size replaces the value in d, or
// 0xFFFFFFFF if the table could not grow.
op_table_grow: {
  Table& t = *inst->tables[pc->imm()];
  std::optional<uint32_t> old = t.grow(uint32_t(fp[pc->d + 1]), D);
  D = old ? *old : 0xFFFFFFFFu;
  NEXT();
}
// Operands lie in three consecutive slots from d: start, value, count. The 32-bit numbers are
// added in 64 bits, so start + n cannot wrap past the check.
op_table_fill: {
  Table& t = *inst->tables[pc->imm()];
  uint64_t start = uint32_t(D), value = fp[pc->d + 1], n = uint32_t(fp[pc->d + 2]);
  if (start + n > t.elems.size()) TRAP(Trap::TableOutOfBounds);
  std::fill_n(t.elems.begin() + start, n, value);
  NEXT();
}
// imm() names the destination table and c the source, and they may be the same one, so memmove is
// needed for overlapping ranges. Both ranges are checked before any element is written.
op_table_copy: {
  Table& dt = *inst->tables[pc->imm()];
  Table& st = *inst->tables[pc->c];
  uint64_t dst = uint32_t(D), src = uint32_t(fp[pc->d + 1]), n = uint32_t(fp[pc->d + 2]);
  if (src + n > st.elems.size() || dst + n > dt.elems.size()) TRAP(Trap::TableOutOfBounds);
  if (n) std::memmove(dt.elems.data() + dst, st.elems.data() + src, n * sizeof(uint64_t));
  NEXT();
}
// A segment index beyond the list, like a dropped segment, counts as empty: a copy of 0 elements
// from offset 0 still succeeds, and any longer one traps.
op_table_init: {
  Table& t = *inst->tables[pc->c];
  static const std::vector<uint64_t> kEmpty;
  const std::vector<uint64_t>& seg = pc->imm() < inst->elem_segments.size() ? inst->elem_segments[pc->imm()] : kEmpty;
  uint64_t dst = uint32_t(D), src = uint32_t(fp[pc->d + 1]), n = uint32_t(fp[pc->d + 2]);
  if (dst + n > t.elems.size() || src + n > seg.size()) TRAP(Trap::TableOutOfBounds);
  if (n) std::memmove(t.elems.data() + dst, seg.data() + src, n * sizeof(uint64_t));
  NEXT();
}
// Clearing the list makes its length 0, which is how table_init sees the drop. Dropping twice is
// harmless.
op_elem_drop: {
  if (pc->imm() < inst->elem_segments.size()) {
    inst->elem_segments[pc->imm()].clear();
    inst->elem_segments[pc->imm()].shrink_to_fit();
  }
  NEXT();
}
// A dropped segment has length 0, so only an empty copy from offset 0 passes. The n test also
// keeps memcpy from being called with a null pointer when there is no memory.
op_memory_init: {
  uint32_t s = pc->imm();
  const std::vector<DataSegment>& datas = inst->module->datas;
  size_t seg_len = s < datas.size() && !inst->data_dropped[s] ? datas[s].bytes.size() : 0;
  uint64_t dst = uint32_t(D), src = uint32_t(fp[pc->d + 1]), n = uint32_t(fp[pc->d + 2]);
  if (src + n > seg_len || dst + n > mem_len) TRAP(Trap::MemoryOutOfBounds);
  if (n) std::memcpy(mem + dst, datas[s].bytes.data() + src, n);
  NEXT();
}
// The bytes belong to the module, so the drop is recorded as a flag in the instance rather than by
// freeing them.
op_data_drop: {
  if (pc->imm() < inst->data_dropped.size()) inst->data_dropped[pc->imm()] = 1;
  NEXT();
}
// Slots d, d + 1 and d + 2 hold destination, source and count. The ranges may overlap, so memmove
// is used.
op_memory_copy: {
  uint64_t dst = uint32_t(D), src = uint32_t(fp[pc->d + 1]), n = uint32_t(fp[pc->d + 2]);
  if (src + n > mem_len || dst + n > mem_len) TRAP(Trap::MemoryOutOfBounds);
  if (n) std::memmove(mem + dst, mem + src, n);
  NEXT();
}
// The byte comes from the low 8 bits of slot d + 1, so 0x1FF fills with 0xFF.
op_memory_fill: {
  uint64_t dst = uint32_t(D), n = uint32_t(fp[pc->d + 2]);
  if (dst + n > mem_len) TRAP(Trap::MemoryOutOfBounds);
  if (n) std::memset(mem + dst, int(uint8_t(fp[pc->d + 1])), n);
  NEXT();
}

LOAD(i32_load, uint32_t, uint32_t)
LOAD(i64_load, uint64_t, uint64_t)
LOAD(i32_load8_s, int8_t, uint32_t)
LOAD(i32_load8_u, uint8_t, uint32_t)
LOAD(i32_load16_s, int16_t, uint32_t)
LOAD(i32_load16_u, uint16_t, uint32_t)
LOAD(i64_load8_s, int8_t, uint64_t)
LOAD(i64_load16_s, int16_t, uint64_t)
LOAD(i64_load32_s, int32_t, uint64_t)
op_i32_load_add: {
  // The two registers are added modulo 2^32, as a separate i32 add would do, and only then is the
  // offset added in 64 bits. With 0xFFFFFFFF and 2 and offset 8 the address is 9.
  uint64_t ea = uint64_t(uint32_t(A32 + B32)) + pc->c;
  if (ea + 4 > mem_len) TRAP(Trap::MemoryOutOfBounds);
  uint32_t v;
  std::memcpy(&v, mem + ea, 4);
  D = v;
  NEXT();
}
// Adds a scaled index: with A = 100, B = 3, k = 2 and c = 8 the address is 100 + 12 + 8 = 120. k
// is not masked, so it must be below 32.
op_i32_load_add_shl: {
  uint64_t ea = uint64_t(uint32_t(A32 + (B32 << pc->k))) + pc->c;
  if (ea + 4 > mem_len) TRAP(Trap::MemoryOutOfBounds);
  uint32_t v;
  std::memcpy(&v, mem + ea, 4);
  D = v;
  NEXT();
}
STORE(i32_store, uint32_t)
STORE(i64_store, uint64_t)
STORE(i32_store8, uint8_t)
STORE(i32_store16, uint16_t)

op_i32_add_shl: D = uint32_t(A32 + (B32 << pc->k)); NEXT();
// The condition's slot number is in the low 16 bits of c, since d, a and b are taken by the result
// and the two choices.
op_select: D = fp[uint16_t(pc->c)] ? A : B; NEXT();
// No divisor check is made here, so these four need a nonzero immediate, and the signed two also
// one other than -1, for which INT32_MIN would overflow. Other divisors go through the register
// forms, which do check.
IMM32(i32_div_u_imm, x / y)
IMM32(i32_rem_u_imm, x % y)
IMM32(i32_div_s_imm, int32_t(x) / int32_t(y))
IMM32(i32_rem_s_imm, int32_t(x) % int32_t(y))

UN32(i32_eqz, x == 0)
UN32(i32_clz, std::countl_zero(x))
UN32(i32_ctz, std::countr_zero(x))
UN32(i32_popcnt, std::popcount(x))
op_i64_eqz: D = A == 0; NEXT();
UN64(i64_clz, std::countl_zero(x))
UN64(i64_ctz, std::countr_zero(x))
UN64(i64_popcnt, std::popcount(x))

op_f32_abs: D = A32 & 0x7FFFFFFFu; NEXT();
op_f32_neg: D = A32 ^ 0x80000000u; NEXT();
// The rounding results pass through quiet; sqrt does not need it, being an arithmetic operation
// that already returns a quiet NaN. nearbyint follows the current rounding mode, by default ties
// to even, so 2.5 gives 2.
FUN32(f32_ceil, quiet(std::ceil(x)))
FUN32(f32_floor, quiet(std::floor(x)))
FUN32(f32_trunc, quiet(std::trunc(x)))
FUN32(f32_nearest, quiet(std::nearbyint(x)))
FUN32(f32_sqrt, std::sqrt(x))
op_f64_abs: D = A & 0x7FFFFFFFFFFFFFFFull; NEXT();
op_f64_neg: D = A ^ 0x8000000000000000ull; NEXT();
FUN64(f64_ceil, quiet(std::ceil(x)))
FUN64(f64_floor, quiet(std::floor(x)))
FUN64(f64_trunc, quiet(std::trunc(x)))
FUN64(f64_nearest, quiet(std::nearbyint(x)))
FUN64(f64_sqrt, std::sqrt(x))

op_i32_wrap_i64: D = uint32_t(A); NEXT();
// The F##_of paste picks the slot reader for the source type. A 32-bit result passes through
// uint32_t, so -1 is stored as 0x00000000FFFFFFFF instead of being sign-extended.
#define TRUNC(name, I, F, lo, hi)                            \
  op_##name : {                                              \
    I v;                                                     \
    Trap t_ = trunc<I, F>(F##_of(A), lo, hi, v);             \
    if (t_ != Trap::None) TRAP(t_);                          \
    D = sizeof(I) == 4 ? uint64_t(uint32_t(v)) : uint64_t(v); \
    NEXT();                                                  \
  }
#define float_of(s) f32(s)
#define double_of(s) f64(s)
// Both bounds are exclusive, so the lower one is the nearest value below the range that F can
// hold. Floats just below -2147483648 are 256 apart, giving -2147483904, and -2147483648 itself is
// accepted. For unsigned targets -1 is the bound, so -0.5 truncates to 0.
TRUNC(i32_trunc_f32_s, int32_t, float, -2147483904.0f, 2147483648.0f)
TRUNC(i32_trunc_f32_u, uint32_t, float, -1.0f, 4294967296.0f)
TRUNC(i32_trunc_f64_s, int32_t, double, -2147483649.0, 2147483648.0)
TRUNC(i32_trunc_f64_u, uint32_t, double, -1.0, 4294967296.0)
TRUNC(i64_trunc_f32_s, int64_t, float, -9223373136366403584.0f, 9223372036854775808.0f)
TRUNC(i64_trunc_f32_u, uint64_t, float, -1.0f, 18446744073709551616.0f)
TRUNC(i64_trunc_f64_s, int64_t, double, -9223372036854777856.0, 9223372036854775808.0)
TRUNC(i64_trunc_f64_u, uint64_t, double, -1.0, 18446744073709551616.0)
op_i64_extend_i32_s: D = uint64_t(int64_t(int32_t(A32))); NEXT();
op_f32_convert_i32_s: D = bits(float(int32_t(A32))); NEXT();
op_f32_convert_i32_u: D = bits(float(A32)); NEXT();
op_f32_convert_i64_s: D = bits(float(int64_t(A))); NEXT();
op_f32_convert_i64_u: D = bits(float(A)); NEXT();
op_f32_demote_f64: D = bits(float(f64(A))); NEXT();
op_f64_convert_i32_s: D = bits(double(int32_t(A32))); NEXT();
op_f64_convert_i32_u: D = bits(double(A32)); NEXT();
op_f64_convert_i64_s: D = bits(double(int64_t(A))); NEXT();
op_f64_convert_i64_u: D = bits(double(A)); NEXT();
op_f64_promote_f32: D = bits(double(f32(A))); NEXT();
op_i32_extend8_s: D = uint32_t(int32_t(int8_t(A))); NEXT();
op_i32_extend16_s: D = uint32_t(int32_t(int16_t(A))); NEXT();
op_i64_extend8_s: D = uint64_t(int64_t(int8_t(A))); NEXT();
op_i64_extend16_s: D = uint64_t(int64_t(int16_t(A))); NEXT();
op_i64_extend32_s: D = uint64_t(int64_t(int32_t(A))); NEXT();
op_i32_trunc_sat_f32_s: D = uint32_t(trunc_sat<int32_t>(f32(A))); NEXT();
op_i32_trunc_sat_f32_u: D = uint32_t(trunc_sat<uint32_t>(f32(A))); NEXT();
op_i32_trunc_sat_f64_s: D = uint32_t(trunc_sat<int32_t>(f64(A))); NEXT();
op_i32_trunc_sat_f64_u: D = uint32_t(trunc_sat<uint32_t>(f64(A))); NEXT();
op_i64_trunc_sat_f32_s: D = uint64_t(trunc_sat<int64_t>(f32(A))); NEXT();
op_i64_trunc_sat_f32_u: D = uint64_t(trunc_sat<uint64_t>(f32(A))); NEXT();
op_i64_trunc_sat_f64_s: D = uint64_t(trunc_sat<int64_t>(f64(A))); NEXT();
op_i64_trunc_sat_f64_u: D = uint64_t(trunc_sat<uint64_t>(f64(A))); NEXT();

BIN32(i32_add, x + y)
BIN32(i32_sub, x - y)
BIN32(i32_mul, x * y)
op_i32_div_s: {
  int32_t x = int32_t(A32), y = int32_t(B32);
  if (y == 0) TRAP(Trap::DivideByZero);
  // The quotient 2147483648 does not fit an int32_t, and the division would be undefined in C++.
  if (x == INT32_MIN && y == -1) TRAP(Trap::IntegerOverflow);
  D = uint32_t(x / y);
  NEXT();
}
op_i32_div_u: {
  uint32_t x = A32, y = B32;
  if (y == 0) TRAP(Trap::DivideByZero);
  D = x / y;
  NEXT();
}
op_i32_rem_s: {
  int32_t x = int32_t(A32), y = int32_t(B32);
  if (y == 0) TRAP(Trap::DivideByZero);
  // The remainder by -1 is 0 mathematically, but INT32_MIN % -1 is undefined in C++ and faults on
  // x86, so it is answered without dividing.
  D = y == -1 ? 0 : uint32_t(x % y);
  NEXT();
}
op_i32_rem_u: {
  uint32_t x = A32, y = B32;
  if (y == 0) TRAP(Trap::DivideByZero);
  D = x % y;
  NEXT();
}
// The shifts in this group mask the count to 0..31, because C++ leaves a shift by 32 or more
// undefined; shifting by 33 shifts by 1.
BIN32(i32_and, x & y)
BIN32(i32_or, x | y)
BIN32(i32_xor, x ^ y)
BIN32(i32_shl, x << (y & 31))
BIN32(i32_shr_s, int32_t(x) >> (y & 31))
BIN32(i32_shr_u, x >> (y & 31))
BIN32(i32_rotl, rotl32(x, y))
BIN32(i32_rotr, rotr32(x, y))
BIN32(i32_eq, x == y)
BIN32(i32_ne, x != y)
BIN32(i32_lt_s, int32_t(x) < int32_t(y))
BIN32(i32_lt_u, x < y)
BIN32(i32_gt_s, int32_t(x) > int32_t(y))
BIN32(i32_gt_u, x > y)
BIN32(i32_le_s, int32_t(x) <= int32_t(y))
BIN32(i32_le_u, x <= y)
BIN32(i32_ge_s, int32_t(x) >= int32_t(y))
BIN32(i32_ge_u, x >= y)

BIN64(i64_add, x + y)
BIN64(i64_sub, x - y)
BIN64(i64_mul, x * y)
op_i64_div_s: {
  int64_t x = int64_t(A), y = int64_t(B);
  if (y == 0) TRAP(Trap::DivideByZero);
  if (x == INT64_MIN && y == -1) TRAP(Trap::IntegerOverflow);
  D = uint64_t(x / y);
  NEXT();
}
op_i64_div_u: {
  uint64_t x = A, y = B;
  if (y == 0) TRAP(Trap::DivideByZero);
  D = x / y;
  NEXT();
}
op_i64_rem_s: {
  int64_t x = int64_t(A), y = int64_t(B);
  if (y == 0) TRAP(Trap::DivideByZero);
  // Same special case as in the 32-bit form: INT64_MIN % -1 must give 0 without being computed.
  D = y == -1 ? 0 : uint64_t(x % y);
  NEXT();
}
op_i64_rem_u: {
  uint64_t x = A, y = B;
  if (y == 0) TRAP(Trap::DivideByZero);
  D = x % y;
  NEXT();
}
// The 64-bit shifts and rotations mask their count with 63 for the same reason, so a count of 65
// acts as 1.
BIN64(i64_and, x & y)
BIN64(i64_or, x | y)
BIN64(i64_xor, x ^ y)
BIN64(i64_shl, x << (y & 63))
BIN64(i64_shr_s, int64_t(x) >> (y & 63))
BIN64(i64_shr_u, x >> (y & 63))
BIN64(i64_rotl, std::rotl(x, int(y & 63)))
BIN64(i64_rotr, std::rotr(x, int(y & 63)))
BIN64(i64_eq, x == y)
BIN64(i64_ne, x != y)
BIN64(i64_lt_s, int64_t(x) < int64_t(y))
BIN64(i64_lt_u, x < y)
BIN64(i64_gt_s, int64_t(x) > int64_t(y))
BIN64(i64_gt_u, x > y)
BIN64(i64_le_s, int64_t(x) <= int64_t(y))
BIN64(i64_le_u, x <= y)
BIN64(i64_ge_s, int64_t(x) >= int64_t(y))
BIN64(i64_ge_u, x >= y)

FBIN32(f32_add, x + y)
FBIN32(f32_sub, x - y)
FBIN32(f32_mul, x * y)
FBIN32(f32_div, x / y)
FBIN32(f32_min, (fmin<float, uint32_t>(x, y)))
FBIN32(f32_max, (fmax<float, uint32_t>(x, y)))
op_f32_copysign: D = (A32 & 0x7FFFFFFFu) | (B32 & 0x80000000u); NEXT();
// Results are 0 or 1. With a NaN operand every comparison gives 0 except ne, which gives 1.
FCMP32(f32_eq, x == y)
FCMP32(f32_ne, x != y)
FCMP32(f32_lt, x < y)
FCMP32(f32_gt, x > y)
FCMP32(f32_le, x <= y)
FCMP32(f32_ge, x >= y)
FBIN64(f64_add, x + y)
FBIN64(f64_sub, x - y)
FBIN64(f64_mul, x * y)
FBIN64(f64_div, x / y)
FBIN64(f64_min, (fmin<double, uint64_t>(x, y)))
FBIN64(f64_max, (fmax<double, uint64_t>(x, y)))
op_f64_copysign: D = (A & 0x7FFFFFFFFFFFFFFFull) | (B & 0x8000000000000000ull); NEXT();
FCMP64(f64_eq, x == y)
FCMP64(f64_ne, x != y)
FCMP64(f64_lt, x < y)
FCMP64(f64_gt, x > y)
FCMP64(f64_le, x <= y)
FCMP64(f64_ge, x >= y)

IMM32(i32_add_imm, x + y)
IMM32(i32_mul_imm, x * y)
IMM32(i32_and_imm, x & y)
IMM32(i32_or_imm, x | y)
IMM32(i32_xor_imm, x ^ y)
IMM32(i32_shl_imm, x << (y & 31))
IMM32(i32_shr_s_imm, int32_t(x) >> (y & 31))
IMM32(i32_shr_u_imm, x >> (y & 31))
IMM32(i32_eq_imm, x == y)
IMM32(i32_ne_imm, x != y)
IMM32(i32_lt_s_imm, int32_t(x) < int32_t(y))
IMM32(i32_lt_u_imm, x < y)
IMM32(i32_gt_s_imm, int32_t(x) > int32_t(y))
IMM32(i32_gt_u_imm, x > y)
IMM32(i32_le_s_imm, int32_t(x) <= int32_t(y))
IMM32(i32_le_u_imm, x <= y)
IMM32(i32_ge_s_imm, int32_t(x) >= int32_t(y))
IMM32(i32_ge_u_imm, x >= y)
IMM64(i64_add_imm, x + y)
IMM64(i64_mul_imm, x * y)
IMM64(i64_and_imm, x & y)
IMM64(i64_or_imm, x | y)
IMM64(i64_xor_imm, x ^ y)
IMM64(i64_shl_imm, x << (y & 63))
IMM64(i64_shr_s_imm, int64_t(x) >> (y & 63))
IMM64(i64_shr_u_imm, x >> (y & 63))
IMM64(i64_eq_imm, x == y)
IMM64(i64_ne_imm, x != y)
IMM64(i64_lt_s_imm, int64_t(x) < int64_t(y))
IMM64(i64_lt_u_imm, x < y)
IMM64(i64_gt_s_imm, int64_t(x) > int64_t(y))
IMM64(i64_gt_u_imm, x > y)

op_br: JUMP(pc->imm());
// Tests the whole slot, which is right only because i32 results are stored with a zero high half.
op_br_if: if (D) JUMP(pc->imm()); NEXT();
op_br_unless: if (!D) JUMP(pc->imm()); NEXT();
BRCMP(br_eq, x == y)
BRCMP(br_ne, x != y)
BRCMP(br_lt_s, int32_t(x) < int32_t(y))
BRCMP(br_lt_u, x < y)
BRCMP(br_gt_s, int32_t(x) > int32_t(y))
BRCMP(br_gt_u, x > y)
BRCMP(br_le_s, int32_t(x) <= int32_t(y))
BRCMP(br_le_u, x <= y)
BRCMP(br_ge_s, int32_t(x) >= int32_t(y))
BRCMP(br_ge_u, x >= y)
BRCMPI(br_eq_imm, x == y)
BRCMPI(br_ne_imm, x != y)
BRCMPI(br_lt_s_imm, int32_t(x) < int32_t(y))
BRCMPI(br_lt_u_imm, x < y)
BRCMPI(br_gt_s_imm, int32_t(x) > int32_t(y))
BRCMPI(br_gt_u_imm, x > y)
BRCMPI(br_le_s_imm, int32_t(x) <= int32_t(y))
BRCMPI(br_le_u_imm, x <= y)
BRCMPI(br_ge_s_imm, int32_t(x) >= int32_t(y))
BRCMPI(br_ge_u_imm, x >= y)
op_br_table: {
  uint32_t i = uint32_t(D);
  uint32_t n = pc->c;
  JUMP(targets[pc->imm() + (i < n ? i : n)]);
}
op_unreachable: TRAP(Trap::Unreachable);

  // The callee is in the running instance, and imm() indexes the module's bodies directly, so no
  // function lookup is needed.
  op_call:
    callee_index = pc->imm();
    goto call_same;
  op_call_import:
    callee_id = inst->funcs[pc->imm()].id;
    callee = store.func(callee_id);
    goto call_func;
  // The arguments occupy slots from d onwards and the table index comes right after them, in slot
  // d + nparams. The checks run in order: table bounds, null reference, signature.
  op_call_indirect: {
    uint32_t type_index = pc->imm();
    size_t nparams = inst->module->types[type_index].params.size();
    if (pc->c >= inst->tables.size()) TRAP(Trap::TableOutOfBounds);
    const Table& t = *inst->tables[pc->c];
    uint32_t elem_index = uint32_t(fp[pc->d + nparams]);
    if (elem_index >= t.elems.size()) TRAP(Trap::TableOutOfBounds);
    uint64_t ref = t.elems[elem_index];
    callee = ref ? store.func(uint32_t(ref - 1)) : nullptr;
    if (!callee) TRAP(Trap::NullFunction);
    // Type indexes are local to a module, so the expected one is mapped through type_ids before it
    // is compared with the callee's type, which may come from another module.
    if (inst->type_ids[type_index] != callee->type) TRAP(Trap::SignatureMismatch);
    callee_id = uint32_t(ref - 1);
    goto call_func;
  }
  // Sorts the callee into host function, function of this instance, or function of another
  // instance, from cheapest switch of state to dearest for wasm code.
  call_func:
    if (callee->kind == Func::Host) {
      const FuncType& type = store.type(callee->type);
      // Arguments and results share the same slots, so the larger count must fit before the host
      // is called.
      size_t width = std::max(type.params.size(), type.results.size());
      if (base + pc->d + width > stack.size()) {
        Trap grown = grow_stack(base + pc->d + width);
        if (grown != Trap::None) TRAP(grown);
        fp = stack.data() + base;
      }
      if (!store.host_call) TRAP(Trap::Unreachable);
      Trap t = store.host_call(host, callee->index, type, fp + pc->d);
      // The host function may have grown the memory, so the cached address and length are read
      // again before wasm code continues.
      REFRESH_MEMORY();
      if (t != Trap::None) TRAP(t);
      NEXT();
    }
    if (callee->instance.get() == inst) {
      callee_index = callee->index;
      goto call_same;
    }
    {
      // A call into another instance.
      if (records.size() >= kMaxDepth) TRAP(Trap::StackOverflow);
      // The callee's frame starts at the first argument. With base 10 and d = 4 it begins at slot
      // 14, so the caller's slot 4 is the callee's slot 0 and no argument is copied.
      size_t callee_base = base + pc->d;
      const FuncBody& cb = callee->instance->module->bodies[callee->index];
      if (callee_base + cb.frame_slots > stack.size()) {
        Trap t = grow_stack(callee_base + cb.frame_slots);
        if (t != Trap::None) TRAP(t);
      }
      fp = stack.data() + callee_base;
      // Parameters are already in place; the remaining locals must start at zero, and these slots
      // may hold leftovers of earlier calls.
      std::fill(fp + cb.param_count, fp + cb.local_count, 0);
      // Must run before current_ref, base and func are replaced, as it saves the caller's values.
      // Holding current_ref here keeps the caller's instance alive while another one runs.
      records.push_back({current_ref, uint32_t(pc - code + 1), uint32_t(base), func});
      POLL();
      // Takes a reference to the callee's instance first, so inst, memory and body, which are raw
      // pointers into it, stay valid.
      current_ref = callee->instance;
      inst = current_ref.get();
      memory = inst->memory.get();
      REFRESH_MEMORY();
      base = callee_base;
      func = callee->index;
      body = &cb;
      code = body->code.data();
      targets = body->targets.data();
      pc = code;
      DISPATCH();
    }
  // Same steps as the crossing call, but the instance and memory stay as they are, so nothing
  // there is switched or refreshed.
  call_same: {
    if (records.size() >= kMaxDepth) TRAP(Trap::StackOverflow);
    size_t callee_base = base + pc->d;
    const FuncBody& cb = inst->module->bodies[callee_index];
    if (callee_base + cb.frame_slots > stack.size()) {
      Trap t = grow_stack(callee_base + cb.frame_slots);
      if (t != Trap::None) TRAP(t);
    }
    fp = stack.data() + callee_base;
    std::fill(fp + cb.param_count, fp + cb.local_count, 0);
    // The null instance tells the return that no switch back is needed, and saves a reference
    // count update on each such call.
    records.push_back({nullptr, uint32_t(pc - code + 1), uint32_t(base), func});
    POLL();
    base = callee_base;
    func = callee_index;
    body = &cb;
    code = body->code.data();
    targets = body->targets.data();
    pc = code;
    DISPATCH();
  }

// The callee's slot 0 is the caller's slot d, so the result lands where the caller expects it.
op_return_one: fp[0] = D; goto do_return;
// Source and destination may overlap, as when three results move down from slot 1 to slot 0.
op_return_many: std::memmove(fp, fp + pc->d, size_t(pc->imm()) * 8); goto do_return;
op_return_void:
do_return: {
  if (records.empty()) goto out;
  ReturnRecord& r = records.back();
  // Set only for a crossing call. The other instance may have grown a memory that both share, so
  // the length is read again. After a same-instance call the cached values already include any
  // growth.
  if (r.instance) {
    current_ref = std::move(r.instance);
    inst = current_ref.get();
    memory = inst->memory.get();
    REFRESH_MEMORY();
  }
  base = r.base;
  func = r.func;
  // Uses inst, so the instance has to be switched back before this point. The record is popped
  // only after its fields have been read.
  pc = inst->module->bodies[func].code.data() + r.pc;
  records.pop_back();
  fp = stack.data() + base;
  body = &inst->module->bodies[func];
  code = body->code.data();
  targets = body->targets.data();
  DISPATCH();
}

out:
  // Reached by the outermost return with trap still None, or by a trap at any depth, where records
  // are left over; clearing them releases the instances they hold.
  records.clear();
  return trap;
}

}  // namespace

std::expected<std::vector<uint64_t>, Trap> Store::invoke(uint32_t id, const std::vector<uint64_t>& args, void* host_context) {
  const Func* f = func(id);
  if (!f) return std::unexpected(Trap::Unreachable);
  const FuncType& type = this->type(f->type);
  if (f->kind == Func::Host) {
    // One buffer serves for arguments going in and results coming out. Missing arguments stay 0
    // and surplus ones are ignored.
    std::vector<uint64_t> buf(std::max(type.params.size(), type.results.size()), 0);
    std::copy_n(args.begin(), std::min(args.size(), type.params.size()), buf.begin());
    if (!host_call) return std::unexpected(Trap::Unreachable);
    Trap t = host_call(host_context, f->index, type, buf.data());
    if (t != Trap::None) return std::unexpected(t);
    // Cuts off argument slots beyond the results: three parameters and one result leave a single
    // value.
    buf.resize(type.results.size());
    return buf;
  }
  // A reference of its own keeps the instance, and with it the body used below, alive for the
  // whole call.
  std::shared_ptr<Instance> inst = f->instance;
  uint32_t index = f->index;
  if (index >= inst->module->bodies.size()) return std::unexpected(Trap::Unreachable);
  const FuncBody& body = inst->module->bodies[index];
  if (args.size() > kMaxStack) return std::unexpected(Trap::StackOverflow);
  // A call made from a host function, nested in another call, takes a stack of
  // its own: it starts at what the callee's frame needs and grows with the calls.
  auto taken = take_stack(std::max({args.size(), type.results.size(), size_t(body.frame_slots)}));
  if (!taken) return std::unexpected(Trap::StackOverflow);
  std::vector<uint64_t> stack = std::move(*taken);
  size_t n = std::min<size_t>(args.size(), body.param_count);
  std::copy_n(args.begin(), n, stack.begin());
  // execute zeroes locals only for the calls it makes itself, so the entry frame is prepared here.
  std::fill(stack.begin() + body.param_count, stack.begin() + body.local_count, 0);
  Run run{*this, host_context, stack, {}};
  Trap t = run.execute(inst, index);
  std::vector<uint64_t> results;
  // Copies the results out before the stack is given back, since the move below empties it.
  if (t == Trap::None) results.assign(stack.begin(), stack.begin() + type.results.size());
  // Runs after a trap too, so a failed call also hands its stack back.
  return_stack(std::move(stack));
  if (t != Trap::None) return std::unexpected(t);
  return results;
}

}  // namespace wasm
