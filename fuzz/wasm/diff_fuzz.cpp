// Differential runs against wabt: the fuzzer's bytes steer a generator that
// writes a well-typed module (arithmetic, locals, globals, loads and stores in
// and out of range, memory growth, bulk memory and table operations, blocks,
// loops, br/br_if/br_table, calls, call_indirect, table growth, trapping
// conversions and divisions),
// which runs under our interpreter and under wabt's wasm-interp. Every
// exported function runs in order on one instance, the last one hashing the
// memory, globals and table; both must give the same results or the same
// kind of trap, else the input is reported as a crash with both outputs.
// Each input costs two processes (wat2wasm, wasm-interp), so this target runs
// thousands of inputs a minute, not millions. With LARKSPAN_DIFF_SHOW set,
// each module and our results are printed (run it on one input to see it).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "wasm/module.h"
#include "wasm/store.h"

namespace {

// The fuzzer's bytes as a stream of choices; zeros once they run out.
class Choices {
 public:
  // The bytes are borrowed, not copied, so the buffer must outlive this object.
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Running past the end is not an error. Each later choice is then 0, so an empty input still
  // yields a whole module.
  uint32_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A choice in [0, n).
  uint32_t below(uint32_t n) { return n <= 1 ? 0 : (n <= 256 ? byte() % n : (byte() | byte() << 8) % n); }
  // True about once in `in` calls, and true every time once the bytes are spent, because below()
  // then answers 0. The branch guarded by a chance() is thus the one an exhausted input takes, so
  // it must not lead to unbounded writing.
  bool chance(uint32_t in) { return below(in) == 0; }
  // Eight bytes, the first one highest. With only one byte 0x01 left the value is
  // 0x0100000000000000, since the missing bytes count as zeros.
  uint64_t word() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | byte();
    return v;
  }
  // The writers test this to stop nesting and adding statements, which keeps the module's size
  // tied to the input's length.
  bool spent() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The order matters: stmt() turns a number below 3 straight into a Ty.
enum Ty { I32, I64, F64 };
// The spelling is used both for value types and as the prefix of instructions, as in "i32" and
// "i32.add".
const char* name(Ty t) { return t == I32 ? "i32" : t == I64 ? "i64" : "f64"; }

// The signatures a function may have: its parameters and its result.
struct Sig {
  // Parameters come first in a function's local index space, so their positions here are also
  // their local indices.
  std::vector<Ty> params;
  Ty result;
};
// The position of an entry is the number in its type name $t0, $t1, $t2. Each of I32 and I64 needs
// at least one entry that returns it, because call_indirect() picks from the matches without
// testing for none. No entry uses F64, which keeps doubles inside a function.
const Sig kSigs[] = {{{I32, I32}, I32}, {{I64, I32}, I64}, {{I32}, I32}};
// Must equal the number of entries in kSigs, as both the type section and the random picks run up
// to it.
constexpr uint32_t kSigCount = 3;

struct Func {
  uint32_t sig;
  // A leaf makes no calls at all, direct or indirect. That makes it the one kind of function that
  // may be called from loops and stored in the table.
  bool leaf;
};

// Writes one module as WebAssembly text, drawing each decision from the choices. Statements nest
// through stmts() and stmt(), expressions through expr(), and both are bounded by depth and by the
// input. The module must validate and must also finish quickly: calls only go forward or to
// leaves, and loops count. The vectors of functions and table leaves are not cleared by module(),
// so each module needs a fresh Gen.
struct Gen {
  Choices& c;
  std::vector<Func> funcs;
  std::vector<uint32_t> table_leaves;  // the leaves the element segment names
  // The size the table is declared with. Growth at run time is not tracked, so an index just past
  // this may be valid later.
  uint32_t table_size = 0;
  // The function being written.
  uint32_t self = 0;
  std::vector<Ty> locals;  // parameters, then locals; the loop counters follow
  uint32_t counters = 0;   // index of the first loop counter
  uint32_t labels = 0;     // labels made so far in this function
  // Only labels whose branch goes forward belong here. A loop's label would let a br_if jump back
  // without passing the counter, and the loop might never end.
  std::vector<uint32_t> exits;  // void block labels a branch may leave by
  uint32_t loop_depth = 0;
  uint32_t calls_left = 0;      // calls of non-leaves this function may still make

  std::string constant(Ty t) {
    // Values at the limits of 8, 16, 32 and 64 bits and of memory pages. For example, 65532 is the
    // last address where a four-byte load fits in one page (65532 + 4 = 65536), and 131068 is the
    // same for two pages.
    static const uint64_t kEdges[] = {0, 1, 2, 7, 0xff, 0xffff, 0x7fffffff, 0x80000000, 0xffffffff, 65535, 65536,
                                      65532, 131068, 0x8000000000000000ull, 0x7fffffffffffffffull, ~0ull};
    uint64_t v = c.chance(2) ? kEdges[c.below(16)] : c.word();
    char buf[64];
    if (t == I32) {
      // An i32 keeps only the low 32 bits, printed signed: 0xffffffff becomes -1, and
      // 0x8000000000000000 becomes 0.
      std::snprintf(buf, sizeof buf, "(i32.const %" PRId32 ")", int32_t(uint32_t(v)));
    } else if (t == I64) {
      std::snprintf(buf, sizeof buf, "(i64.const %" PRId64 ")", int64_t(v));
    } else {
      // Several of these sit on either side of a conversion's limit. 2147483647.9 truncates to
      // 2147483647 and fits a signed i32, while -2147483649 does not and traps. -0.9 truncates to
      // zero, so even an unsigned conversion accepts it.
      static const char* kF[] = {"0", "-0", "1.5", "-2.5", "4294967296", "-2147483649", "1e300", "nan", "inf",
                                 "-inf", "2147483647.9", "-0.9"};
      return std::string("(f64.const ") + kF[c.below(12)] + ")";
    }
    return buf;
  }

  std::string local_of(Ty t) {
    std::vector<uint32_t> match;
    // Stopping at `counters` hides the loop counters from every local.get, local.set and local.tee
    // written through here. If a body could write its own counter, the loop would no longer be
    // sure to end.
    for (uint32_t i = 0; i < counters; ++i) {
      if (locals[i] == t) match.push_back(i);
    }
    // The empty string means no local has this type, and callers must test for it before building
    // an instruction.
    if (match.empty()) return "";
    return std::to_string(match[c.below(uint32_t(match.size()))]);
  }

  // An address: mostly inside the first page, sometimes anywhere.
  std::string address(uint32_t depth) {
    // The address is unmasked here, so it can be any 32-bit value and will often trap.
    if (c.chance(4)) return expr(I32, depth + 1);
    // 0xfff stays within the first 4096 bytes. 0x1ffff is 131071, the last byte of the two pages
    // memory may grow to, so such an address is in or out of range depending on whether memory has
    // grown.
    return "(i32.and " + expr(I32, depth + 1) + " (i32.const " + std::to_string(c.chance(3) ? 0x1ffff : 0xfff) + "))";
  }
  // The offset 65530 lies near the end of the first page: with address 0, a four-byte access ends
  // at 65534 and fits, while an eight-byte one ends at 65538 and traps unless memory has grown.
  std::string offset() { return c.chance(2) ? "" : " offset=" + std::to_string(c.chance(3) ? 65530 : c.below(64)); }

  // Arguments are written in parameter order, each with a leading space, so the result can follow
  // a function name or a type use directly.
  std::string call_args(const Sig& s, uint32_t depth) {
    std::string out;
    for (Ty p : s.params) out += " " + expr(p, depth + 1);
    return out;
  }

  // A call to a later function with this result, if any may be called here.
  std::string call(Ty t, uint32_t depth) {
    if (funcs[self].leaf) return "";
    std::vector<uint32_t> ok;
    // Starting after `self` makes the direct calls acyclic, so there is no recursion, direct or
    // mutual.
    for (uint32_t j = self + 1; j < funcs.size(); ++j) {
      // Leaves are always allowed because their cost is their own body. A non-leaf may call
      // further, so it is kept out of loops and limited in number, or run time would multiply at
      // each level.
      bool allowed = funcs[j].leaf || (loop_depth == 0 && calls_left > 0);
      if (allowed && kSigs[funcs[j].sig].result == t) ok.push_back(j);
    }
    if (ok.empty()) return "";
    uint32_t j = ok[c.below(uint32_t(ok.size()))];
    // This must happen before the arguments are written, since they can hold calls too. With one
    // call left, a nested call would otherwise pass the same test, and the two decrements would
    // wrap the unsigned count round to a huge number.
    if (!funcs[j].leaf) --calls_left;
    return "(call $f" + std::to_string(j) + call_args(kSigs[funcs[j].sig], depth) + ")";
  }

  // An indirect call through the table, which holds only leaves.
  std::string call_indirect(Ty t, uint32_t depth) {
    // If leaves could call through the table they could reach themselves, as the table holds
    // leaves.
    if (funcs[self].leaf) return "";
    std::vector<uint32_t> sigs;
    for (uint32_t s = 0; s < kSigCount; ++s) {
      if (kSigs[s].result == t) sigs.push_back(s);
    }
    uint32_t s = sigs[c.below(uint32_t(sigs.size()))];
    // Constant indices go two past the declared size. With a size of 4 they run from 0 to 5, where
    // 4 and 5 trap unless the table has grown. The other traps come from empty slots and from a
    // leaf whose signature is not the one named.
    std::string index = c.chance(3) ? expr(I32, depth + 1) : "(i32.const " + std::to_string(c.below(table_size + 2)) + ")";
    return "(call_indirect (type $t" + std::to_string(s) + ")" + call_args(kSigs[s], depth) + " " + index + ")";
  }

  // Both operands have the type of the operator. The result has the type the instruction gives,
  // which for comparisons is i32, so those are only asked for with I32 operands from expr_i32().
  std::string binop(Ty t, uint32_t depth, std::initializer_list<const char*> ops) {
    const char* op = *(ops.begin() + c.below(uint32_t(ops.size())));
    return std::string("(") + name(t) + "." + op + " " + expr(t, depth + 1) + " " + expr(t, depth + 1) + ")";
  }

  // Gives text that leaves exactly one value of type t. Every nested operand is written one level
  // deeper, so writing ends at depth 6, or at once when the input is spent. An exhausted input
  // reads the first local of the type. Expressions never contain statements, so they need no
  // upkeep of `exits`.
  std::string expr(Ty t, uint32_t depth) {
    if (depth > 5 || c.spent()) {
      std::string l = c.chance(2) ? local_of(t) : "";
      return l.empty() ? constant(t) : "(local.get " + l + ")";
    }
    if (t == I32) return expr_i32(depth);
    if (t == I64) return expr_i64(depth);
    return expr_f64(depth);
  }

  std::string expr_i32(uint32_t d) {
    switch (c.below(22)) {
      case 0: return constant(I32);
      case 1: {
        std::string l = local_of(I32);
        return l.empty() ? constant(I32) : "(local.get " + l + ")";
      }
      case 2: return "(global.get $g0)";
      case 3: return binop(I32, d, {"add", "sub", "mul", "and", "or", "xor", "shl", "shr_s", "shr_u", "rotl", "rotr"});
      case 4: return binop(I32, d, {"div_s", "div_u", "rem_s", "rem_u"});
      case 5: {
        static const char* kOps[] = {"clz", "ctz", "popcnt", "eqz", "extend8_s", "extend16_s"};
        return std::string("(i32.") + kOps[c.below(6)] + " " + expr(I32, d + 1) + ")";
      }
      case 6: return binop(I32, d, {"eq", "ne", "lt_s", "lt_u", "gt_s", "gt_u", "le_s", "le_u", "ge_s", "ge_u"});
      case 7: {
        static const char* kOps[] = {"eq", "ne", "lt_s", "lt_u", "gt_s", "ge_u"};
        return std::string("(i64.") + kOps[c.below(6)] + " " + expr(I64, d + 1) + " " + expr(I64, d + 1) + ")";
      }
      case 8: {
        static const char* kOps[] = {"eq", "ne", "lt", "gt", "le", "ge"};
        return std::string("(f64.") + kOps[c.below(6)] + " " + expr(F64, d + 1) + " " + expr(F64, d + 1) + ")";
      }
      case 9: return "(i32.wrap_i64 " + expr(I64, d + 1) + ")";
      case 10: {
        static const char* kOps[] = {"load", "load8_s", "load8_u", "load16_s", "load16_u"};
        return std::string("(i32.") + kOps[c.below(5)] + offset() + " " + address(d) + ")";
      }
      // Any amount may be asked for, since the module's maximum of two pages makes larger requests
      // fail with -1 rather than allocate.
      case 11: return c.chance(2) ? "(memory.size)" : "(memory.grow " + expr(I32, d + 1) + ")";
      case 12: {
        std::string s = call(I32, d);
        // The call may be refused by the rules in call(), and a constant of the same type then
        // keeps the module well-typed. The indirect call and the local cases fall back the same
        // way.
        return s.empty() ? constant(I32) : s;
      }
      case 13: {
        std::string s = call_indirect(I32, d);
        return s.empty() ? constant(I32) : s;
      }
      case 14: return "(select " + expr(I32, d + 1) + " " + expr(I32, d + 1) + " " + expr(I32, d + 1) + ")";
      case 15: {
        std::string l = local_of(I32);
        return l.empty() ? constant(I32) : "(local.tee " + l + " " + expr(I32, d + 1) + ")";
      }
      case 16: return "(if (result i32) " + expr(I32, d + 1) + " (then " + expr(I32, d + 1) + ") (else " +
                      expr(I32, d + 1) + "))";
      case 17: return valued_block(I32, d);
      case 18: {
        static const char* kOps[] = {"trunc_f64_s", "trunc_f64_u", "trunc_sat_f64_s", "trunc_sat_f64_u"};
        return std::string("(i32.") + kOps[c.below(4)] + " " + expr(F64, d + 1) + ")";
      }
      case 19: return "(ref.is_null (table.get $tab " + table_index(d) + "))";
      case 20: return "(table.size $tab)";
      default: return "(i32.eqz " + expr(I32, d + 1) + ")";
    }
  }

  std::string expr_i64(uint32_t d) {
    switch (c.below(16)) {
      case 0: return constant(I64);
      case 1: {
        std::string l = local_of(I64);
        return l.empty() ? constant(I64) : "(local.get " + l + ")";
      }
      case 2: return "(global.get $g1)";
      case 3: return binop(I64, d, {"add", "sub", "mul", "and", "or", "xor", "shl", "shr_s", "shr_u", "rotl", "rotr"});
      case 4: return binop(I64, d, {"div_s", "div_u", "rem_s", "rem_u"});
      case 5: {
        static const char* kOps[] = {"clz", "ctz", "popcnt", "extend8_s", "extend16_s", "extend32_s"};
        return std::string("(i64.") + kOps[c.below(6)] + " " + expr(I64, d + 1) + ")";
      }
      case 6: return std::string(c.chance(2) ? "(i64.extend_i32_s " : "(i64.extend_i32_u ") + expr(I32, d + 1) + ")";
      case 7: {
        static const char* kOps[] = {"load", "load8_s", "load8_u", "load16_s", "load16_u", "load32_s", "load32_u"};
        return std::string("(i64.") + kOps[c.below(7)] + offset() + " " + address(d) + ")";
      }
      case 8: {
        std::string s = call(I64, d);
        return s.empty() ? constant(I64) : s;
      }
      case 9: {
        std::string s = call_indirect(I64, d);
        return s.empty() ? constant(I64) : s;
      }
      case 10: return "(select " + expr(I64, d + 1) + " " + expr(I64, d + 1) + " " + expr(I32, d + 1) + ")";
      case 11: {
        std::string l = local_of(I64);
        return l.empty() ? constant(I64) : "(local.tee " + l + " " + expr(I64, d + 1) + ")";
      }
      case 12: return "(if (result i64) " + expr(I32, d + 1) + " (then " + expr(I64, d + 1) + ") (else " +
                      expr(I64, d + 1) + "))";
      case 13: return valued_block(I64, d);
      // Integers are made from doubles only by comparisons and by these truncations, here and in
      // expr_i32(). None of them reveals the bits of a NaN: the plain forms trap on it and the
      // saturating ones give 0. A reinterpret instruction would break that.
      case 14: {
        static const char* kOps[] = {"trunc_f64_s", "trunc_f64_u", "trunc_sat_f64_s", "trunc_sat_f64_u"};
        return std::string("(i64.") + kOps[c.below(4)] + " " + expr(F64, d + 1) + ")";
      }
      default: return "(i64.mul " + expr(I64, d + 1) + " " + constant(I64) + ")";
    }
  }

  // Doubles never leave a function and are never stored, so the bits of a
  // NaN (which implementations may choose) cannot show in a result.
  std::string expr_f64(uint32_t d) {
    switch (c.below(8)) {
      case 0: return constant(F64);
      case 1: {
        std::string l = local_of(F64);
        return l.empty() ? constant(F64) : "(local.get " + l + ")";
      }
      case 2: return std::string(c.chance(2) ? "(f64.convert_i32_s " : "(f64.convert_i32_u ") + expr(I32, d + 1) + ")";
      case 3: return std::string(c.chance(2) ? "(f64.convert_i64_s " : "(f64.convert_i64_u ") + expr(I64, d + 1) + ")";
      case 4: return binop(F64, d, {"add", "sub", "mul", "div", "min", "max"});
      case 5: {
        static const char* kOps[] = {"abs", "neg", "sqrt", "floor", "ceil", "trunc", "nearest"};
        return std::string("(f64.") + kOps[c.below(7)] + " " + expr(F64, d + 1) + ")";
      }
      case 6: return "(f64.load" + offset() + " " + address(d) + ")";
      default: return "(select " + expr(F64, d + 1) + " " + expr(F64, d + 1) + " " + expr(I32, d + 1) + ")";
    }
  }

  std::string table_index(uint32_t d) {
    return c.chance(3) ? expr(I32, d + 1) : "(i32.const " + std::to_string(c.below(table_size + 2)) + ")";
  }

  // A block with a result that a br_if may leave early with a value.
  std::string valued_block(Ty t, uint32_t d) {
    // A named label, unlike the numeric depths in `exits`, stays right however deeply the
    // expression is nested. The number is unique within the function.
    std::string l = "$v" + std::to_string(labels++);
    // br_if leaves its value on the stack when the branch is not taken, so the drop is needed
    // before the final expression supplies the block's result.
    return std::string("(block ") + l + " (result " + name(t) + ") (drop (br_if " + l + " " + expr(t, d + 1) + " " +
           expr(I32, d + 1) + ")) " + expr(t, d + 1) + ")";
  }

  std::string stmts(uint32_t d, uint32_t max) {
    std::string out;
    // Between 0 and max statements, so bodies may be empty.
    uint32_t n = c.below(max + 1);
    for (uint32_t i = 0; i < n && !c.spent(); ++i) out += " " + stmt(d);
    return out;
  }

  std::string stmt(uint32_t d) {
    // Below depth 3 only the first six cases remain, and none of them holds further statements.
    // Cases that nest must therefore stay numbered from 6 up.
    switch (c.below(d > 3 ? 6 : 15)) {
      case 0: {
        Ty t = Ty(c.below(3));
        std::string l = local_of(t);
        return l.empty() ? "(nop)" : "(local.set " + l + " " + expr(t, d + 1) + ")";
      }
      case 1: return c.chance(2) ? "(global.set $g0 " + expr(I32, d + 1) + ")" : "(global.set $g1 " + expr(I64, d + 1) + ")";
      case 2: {
        static const char* kOps[] = {"i32.store", "i32.store8", "i32.store16"};
        return std::string("(") + kOps[c.below(3)] + offset() + " " + address(d) + " " + expr(I32, d + 1) + ")";
      }
      case 3: {
        static const char* kOps[] = {"i64.store", "i64.store8", "i64.store16", "i64.store32"};
        return std::string("(") + kOps[c.below(4)] + offset() + " " + address(d) + " " + expr(I64, d + 1) + ")";
      }
      case 4: return "(drop " + expr(Ty(c.below(3)), d + 1) + ")";
      case 5: {
        // At the top of a function, or inside only ifs and loops, there is no block to leave.
        if (exits.empty()) return "(nop)";
        return "(br_if " + std::to_string(exits[c.below(uint32_t(exits.size()))]) + " " + expr(I32, d + 1) + ")";
      }
      case 6: {
        std::string cond = expr(I32, d + 1);
        // An if is a label of its own, so the exits move one further away in both arms, though the
        // if itself is not offered as an exit.
        Enter in(*this, false);
        std::string then = stmts(d + 1, 3);
        return "(if " + cond + " (then" + then + ") (else" + stmts(d + 1, 2) + "))";
      }
      case 7: return block(d);
      case 8: return loop(d);
      case 9: return br_table(d);
      case 10: {
        std::string v = c.chance(2) ? "(ref.null func)" : leaf_ref();
        return "(table.set $tab " + table_index(d) + " " + v + ")";
      }
      case 11: return c.chance(4) ? "(if " + expr(I32, d + 1) + " (then (unreachable)))" : "(nop)";
      case 12: return bulk_memory(d);
      case 13: return bulk_table(d);
      default: return "(drop " + expr(I32, d + 1) + ")";
    }
  }

  // A length: mostly short, sometimes anything.
  std::string length(uint32_t d) {
    return c.chance(4) ? expr(I32, d + 1) : "(i32.and " + expr(I32, d + 1) + " (i32.const 255))";
  }

  std::string bulk_memory(uint32_t d) {
    switch (c.below(4)) {
      case 0: return "(memory.fill " + address(d) + " " + expr(I32, d + 1) + " " + length(d) + ")";
      case 1: return "(memory.copy " + address(d) + " " + address(d) + " " + length(d) + ")";
      // The segment $p has nine bytes, so many source and length pairs run past it and trap. After
      // data.drop it counts as empty, and only a zero length at source 0 succeeds.
      case 2: return "(memory.init $p " + address(d) + " " + length(d) + " " + length(d) + ")";
      default: return "(data.drop $p)";
    }
  }

  std::string bulk_table(uint32_t d) {
    std::string ref = c.chance(2) ? "(ref.null func)" : leaf_ref();
    switch (c.below(3)) {
      case 0: return "(table.fill $tab " + table_index(d) + " " + ref + " " + length(d) + ")";
      case 1: return "(table.copy " + table_index(d) + " " + table_index(d) + " " + length(d) + ")";
      // Growth is masked to 0 to 3 entries at a time. The table has no declared maximum, so an
      // arbitrary count could ask for a vast allocation.
      default: return "(drop (table.grow $tab " + ref + " (i32.and " + expr(I32, d + 1) + " (i32.const 3))))";
    }
  }

  std::string leaf_ref() {
    // ref.func is only valid for a function declared outside the bodies, which the element
    // segments do. Choosing from these also keeps non-leaves out of the table.
    if (table_leaves.empty()) return "(ref.null func)";
    return "(ref.func $f" + std::to_string(table_leaves[c.below(uint32_t(table_leaves.size()))]) + ")";
  }

  // Branch depths count labels from the innermost; `exits` holds the depth
  // each exit has from where its body runs, so entering a label adds one.
  struct Enter {
    Gen& g;
    bool exit;
    Enter(Gen& gen, bool is_exit) : g(gen), exit(is_exit) {
      // For example, a block gives its exit depth 0. An if inside it raises that to 1, so "br_if
      // 1" there leaves the block.
      for (uint32_t& e : g.exits) ++e;
      if (exit) g.exits.push_back(0);
    }
    ~Enter() {
      // Undoes the constructor in reverse: the own exit goes first, as its depth is 0 and lowering
      // it would wrap.
      if (exit) g.exits.pop_back();
      for (uint32_t& e : g.exits) --e;
    }
  };

  std::string block(uint32_t d) {
    Enter in(*this, true);
    return "(block" + stmts(d + 1, 4) + ")";
  }

  // A loop run a bounded number of times by a counter only it writes.
  std::string loop(uint32_t d) {
    // Each function declares just two counters, one for each level of nesting.
    if (loop_depth >= 2) return "(nop)";
    std::string counter = std::to_string(counters + loop_depth);
    std::string times = std::to_string(1 + c.below(6));
    // Raised before the body is written, so that an inner loop takes the other counter and call()
    // refuses non-leaves.
    ++loop_depth;
    std::string body;
    {
      Enter in(*this, false);
      body = stmts(d + 1, 4);
    }
    --loop_depth;
    // The counter is reset on each entry, because an outer loop may run this one again. With a
    // limit of 3 the tee yields 1, 2 and 3; the first two branch back and the third falls through,
    // so the body runs three times.
    return "(local.set " + counter + " (i32.const 0)) (loop" + body + " (br_if 0 (i32.lt_u (local.tee " + counter +
           " (i32.add (local.get " + counter + ") (i32.const 1))) (i32.const " + times + "))))";
  }

  // Nested blocks left through a br_table on a computed index.
  std::string br_table(uint32_t d) {
    uint32_t n = 2 + c.below(3);
    std::string targets;
    // n + 1 targets, the last being the default for an index out of range. All name one of the n
    // inner blocks.
    for (uint32_t i = 0; i < n + 1; ++i) targets += " " + std::to_string(c.below(n));
    std::string inner;
    {
      for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t& e : exits) ++e;
      }
      inner = "(br_table" + targets + " " + expr(I32, d + 1) + ")";
      for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t& e : exits) --e;
      }
    }
    // Block i (0 innermost) holds the inner part, then statements of its own
    // that run when the branch leaves the block inside it.
    std::string out = inner;
    // With n = 3, a branch to target 1 leaves blocks 0 and 1, skips the statements after block 0,
    // and runs those after blocks 1 and 2.
    for (uint32_t i = 0; i < n; ++i) {
      std::string after;
      {
        for (uint32_t k = i + 1; k < n; ++k) {
          for (uint32_t& e : exits) ++e;
        }
        // Together with the loop above, this counts the blocks still open around these statements:
        // n - i of them, including the outermost one added at the end. For n = 2 and i = 0 that is
        // 2.
        Enter in(*this, false);
        after = stmts(d + 1, 2);
        for (uint32_t k = i + 1; k < n; ++k) {
          for (uint32_t& e : exits) --e;
        }
      }
      out = "(block " + out + ")" + after;
    }
    return "(block " + out + ")";
  }

  std::string function(uint32_t i) {
    self = i;
    labels = 0;
    exits.clear();
    loop_depth = 0;
    calls_left = 2;
    const Sig& s = kSigs[funcs[i].sig];
    locals = s.params;
    std::string decl;
    // One local of every type at least, so local_of() finds a match in any function. For $t0, with
    // two parameters, these are locals 2 to 5, and the counters are 6 and 7.
    for (Ty t : {I32, I64, F64, I32}) {
      locals.push_back(t);
      decl += std::string(" ") + name(t);
    }
    counters = uint32_t(locals.size());
    decl += " i32 i32";
    std::string body = stmts(0, 6);
    // The body leaves nothing on the stack, so this one expression is the function's result.
    std::string result = expr(s.result, 1);
    return "(func $f" + std::to_string(i) + " (type $t" + std::to_string(funcs[i].sig) + ") (local" + decl + ")" +
           body + " " + result + ")\n";
  }

  // Signatures, table size and table leaves are settled before the bodies, which read them. An
  // empty input gives two functions of type $t0, the second a leaf, a table of two empty slots,
  // and one exported entry.
  std::string module() {
    uint32_t n = 2 + c.below(6);
    uint32_t leaves = 1 + c.below(n);
    // The leaves are the last functions, so the last is always one, and a non-leaf always has a
    // later leaf after it.
    for (uint32_t i = 0; i < n; ++i) funcs.push_back({c.below(kSigCount), i >= n - leaves});
    table_size = 2 + c.below(6);
    std::string out = "(module\n";
    for (uint32_t s = 0; s < kSigCount; ++s) {
      out += "(type $t" + std::to_string(s) + " (func (param";
      for (Ty p : kSigs[s].params) out += std::string(" ") + name(p);
      out += std::string(") (result ") + name(kSigs[s].result) + ")))\n";
    }
    // The start is at most 64999, so the six bytes always fit in the first page and instantiation
    // does not trap.
    out += "(memory 1 2)\n(data (i32.const " + std::to_string(c.below(65000)) + ") \"\\01\\02\\fe\\ff\\80\\7f\")\n";
    out += "(data $p \"\\11\\22\\33\\44\\55\\66\\77\\88\\99\")\n";
    out += "(table $tab " + std::to_string(table_size) + " funcref)\n";
    std::string elems;
    for (uint32_t slot = 0; slot < table_size; ++slot) {
      uint32_t leaf = n - leaves + c.below(leaves);
      // A skipped slot stays null, which lets indirect calls meet an empty entry.
      if (c.chance(3)) continue;
      table_leaves.push_back(leaf);
      out += "(elem (i32.const " + std::to_string(slot) + ") func $f" + std::to_string(leaf) + ")\n";
    }
    out += "(global $g0 (mut i32) " + constant(I32) + ")\n(global $g1 (mut i64) " + constant(I64) + ")\n";
    std::string bodies;
    // Written from last to first, but joined in index order. The leaves get the input's bytes
    // first, and a short input leaves the early functions plain.
    for (uint32_t i = n; i-- > 0;) bodies = function(i) + bodies;
    out += bodies;
    uint32_t entries = 1 + c.below(4);
    for (uint32_t e = 0; e < entries; ++e) {
      uint32_t f = c.below(n);
      self = f;  // arguments are constants only
      std::string args;
      for (Ty p : kSigs[funcs[f].sig].params) args += " " + constant(p);
      // The exported wrappers take no parameters, so both interpreters can call them without being
      // given arguments.
      out += "(func (export \"e" + std::to_string(e) + "\") (result " + name(kSigs[funcs[f].sig].result) +
             ") (call $f" + std::to_string(f) + args + "))\n";
    }
    // Comes after the entries so that it sees what they left behind, including the writes of an
    // entry that trapped midway.
    out += kStateFunction;
    out += ")\n";
    return out;
  }

  static constexpr const char* kStateFunction =
      "(func (export \"zstate\") (result i64) (local $i i32) (local $h i64)\n"
      " (local.set $h (i64.xor (i64.extend_i32_u (global.get $g0)) (i64.mul (global.get $g1) (i64.const 31))))\n"
      " (block $done (loop $l\n"
      "  (br_if $done (i32.ge_u (local.get $i) (i32.mul (memory.size) (i32.const 65536))))\n"
      "  (local.set $h (i64.xor (i64.mul (local.get $h) (i64.const 1099511628211)) (i64.load (local.get $i))))\n"
      "  (local.set $i (i32.add (local.get $i) (i32.const 8)))\n"
      "  (br $l)))\n"
      " (local.set $i (i32.const 0))\n"
      " (block $end (loop $t\n"
      "  (br_if $end (i32.ge_u (local.get $i) (table.size $tab)))\n"
      "  (local.set $h (i64.add (i64.mul (local.get $h) (i64.const 3))\n"
      "   (i64.extend_i32_u (ref.is_null (table.get $tab (local.get $i))))))\n"
      "  (local.set $i (i32.add (local.get $i) (i32.const 1)))\n"
      "  (br $t)))\n"
      " (local.get $h))\n";
};

// A trap's kind in the words both sides are reduced to.
const char* trap_kind(wasm::Trap t) {
  // These words must match the ones interp_trap() gives, since the outputs are compared as text.
  switch (t) {
    case wasm::Trap::Unreachable: return "unreachable";
    case wasm::Trap::MemoryOutOfBounds: return "memory";
    case wasm::Trap::TableOutOfBounds: return "table";
    case wasm::Trap::DivideByZero: return "divide";
    case wasm::Trap::IntegerOverflow: return "overflow";
    case wasm::Trap::InvalidConversion: return "conversion";
    case wasm::Trap::NullFunction: return "null";
    case wasm::Trap::SignatureMismatch: return "signature";
    case wasm::Trap::StackOverflow: return "stack";
    default: return "other";
  }
}

// wasm-interp's trap messages, by their start, reduced the same way.
std::string interp_trap(const std::string& message) {
  static const std::pair<const char*, const char*> kTexts[] = {
      {"unreachable executed", "unreachable"},    {"out of bounds memory access", "memory"},
      {"undefined table index", "table"},         {"out of bounds table access", "table"},
      {"integer divide by zero", "divide"},       {"integer overflow", "overflow"},
      {"invalid conversion to integer", "conversion"}, {"uninitialized table element", "null"},
      {"indirect call signature mismatch", "signature"}, {"call stack exhausted", "stack"}};
  for (const auto& [text, kind] : kTexts) {
    // rfind with position 0 can only match at the start, so details after the known words are
    // ignored.
    if (message.rfind(text, 0) == 0) return kind;
  }
  // Never equal to the plain "other" of trap_kind(), so an unlisted message shows up as a
  // difference with its text.
  return "other(" + message + ")";
}

std::string value_text(wasm::ValType t, uint64_t v) {
  char buf[48];
  if (t == wasm::kI32) {
    // Unsigned decimal with a type prefix, as the text must agree with wasm-interp's character for
    // character.
    std::snprintf(buf, sizeof buf, "i32:%" PRIu32, uint32_t(v));
  } else {
    std::snprintf(buf, sizeof buf, "i64:%" PRIu64, v);
  }
  return buf;
}

// Our interpreter's lines: "name() => values" or "name() => trap kind".
std::string run_ours(const std::vector<uint8_t>& binary) {
  auto module = wasm::Module::decode(binary.data(), binary.size());
  // Neither this line nor the next failure's resembles a wasm-interp result, so a module only our
  // side rejects is reported as a difference.
  if (!module) return "invalid: " + module.error().message + "\n";
  wasm::Store store;
  auto inst = wasm::instantiate(store, *module, {}, nullptr);
  if (!inst) return "uninstantiable: " + inst.error().message + "\n";
  std::string out;
  for (const wasm::ExportValue& e : store.exports(*inst)) {
    if (e.value.kind != 0) continue;
    const wasm::FuncType* type = store.func_type(e.value.func);
    auto r = store.invoke(e.value.func, {}, nullptr);
    out += e.name + "() => ";
    if (!r) {
      out += std::string("trap ") + trap_kind(r.error()) + "\n";
      // A trap ends this call only. The next export runs on the same instance with whatever state
      // is left.
      continue;
    }
    for (size_t i = 0; i < r->size(); ++i) out += (i ? ", " : "") + value_text(type->results[i], (*r)[i]);
    out += "\n";
  }
  return out;
}

// wasm-interp's lines, with trap messages reduced to their kind.
std::string reduce_interp(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    size_t error = line.find(" => error: ");
    if (error != std::string::npos) {
      // 11 is the length of " => error: ". So "e0() => error: integer divide by zero" becomes
      // "e0() => trap divide".
      out += line.substr(0, error) + " => trap " + interp_trap(line.substr(error + 11)) + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

// Runs a program and answers what it wrote to its standard output and error,
// or none when it could not be started or did not exit normally.
std::optional<std::string> run_program(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  // The pointers refer into `args`, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its writing end before reading, or read() would never see the end of the
  // output.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while (spawned == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  // Waiting comes after reading to the end: a child that fills the pipe would otherwise block
  // while the parent waits for it.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The same, tried again a few times: under load a start can fail.
std::optional<std::string> run_retrying(const std::vector<std::string>& args) {
  // A program that fails for a lasting reason, such as a refused module, is run three times before
  // this gives up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (auto out = run_program(args)) return out;
  }
  return std::nullopt;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Writes the module, has wat2wasm assemble it, and feeds the same binary to both interpreters.
// Only a refused module or a difference aborts; a wasm-interp that fails to run skips the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Choices choices(data, size);
  Gen gen{choices};
  std::string text = gen.module();
  const char* dir = std::getenv("TMPDIR");
  // The process id keeps parallel fuzzing processes apart. Within one process each input
  // overwrites the same two files, which are left in place at the end.
  std::string base = std::string(dir ? dir : "/tmp") + "/larkspan-diff-" + std::to_string(getpid());
  {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before wat2wasm opens it.
    std::ofstream(base + ".wat") << text;
  }
  auto assembled = run_retrying({"wat2wasm", base + ".wat", "-o", base + ".wasm"});
  if (!assembled) {
    std::fprintf(stderr, "the generator wrote a module wat2wasm refuses:\n%s\n", text.c_str());
    std::abort();
  }
  auto interp = run_retrying({"wasm-interp", "--run-all-exports", base + ".wasm"});
  if (!interp) {
    std::fprintf(stderr, "wasm-interp did not run; input skipped\n");
    return 0;
  }
  std::string theirs = reduce_interp(*interp);
  std::string ours = run_ours(read_file(base + ".wasm"));
  if (std::getenv("LARKSPAN_DIFF_SHOW")) std::fprintf(stderr, "%s\n%s", text.c_str(), ours.c_str());
  if (ours != theirs) {
    std::fprintf(stderr, "module:\n%s\nours:\n%s\nwasm-interp:\n%s\n", text.c_str(), ours.c_str(), theirs.c_str());
    std::abort();
  }
  return 0;
}
