// The state of one body's translation, shared by the control/numeric and the memory/table halves.
#pragma once

#include <cstdint>
#include <vector>

#include "wasm/code.h"
#include "wasm/module.h"
#include "wasm/reader.h"

namespace wasm::compile {

struct Operand {
  enum Kind : uint8_t { Register, Local, Constant };
  Kind kind = Register;
  ValType type = kUnknown;
  uint32_t local = 0;
  uint64_t constant = 0;
};

struct Fixup {
  uint8_t what = 0;  // 0 an instruction's branch target, 1 a targets entry
  uint32_t index = 0;
};

struct ControlFrame {
  enum Kind : uint8_t { Block, Loop, If, Else, Function };
  Kind kind = Block;
  std::vector<ValType> params, results;
  uint32_t height = 0;
  uint32_t start = 0;
  bool has_pending = false;
  uint32_t pending = 0;
  std::vector<Fixup> fixups;
  bool unreachable = false;
  bool dead = false;

  const std::vector<ValType>& label_types() const { return kind == Loop ? params : results; }
};

struct EmitRecord {
  bool valid = false;
  uint32_t index = 0;
  uint32_t position = 0;
};

// An operand taken off the stack, with the stack position it held.
struct Popped {
  Operand op;
  uint32_t pos = 0;
};

// A condition that fuse_condition folded into its branch.
struct Condition {
  enum Kind : uint8_t { Slot, Eqz, Compare, CompareImm };
  Kind kind = Slot;
  uint16_t d = 0, a = 0;
  uint32_t imm = 0;
  uint8_t cmp = 0;  // 0..9: eq ne lt_s lt_u gt_s gt_u le_s le_u ge_s ge_u
};

struct Translator {
  const Module& module;
  std::vector<ValType> locals;
  uint32_t L = 0;
  std::vector<Operand> stack;
  std::vector<ControlFrame> ctrl;
  std::vector<Instr> code;
  std::vector<uint32_t> targets;
  uint32_t max_height = 0;
  uint32_t lazy = 0;
  bool overflow = false;
  uint64_t position = 0;
  EmitRecord current, previous;

  explicit Translator(const Module& m) : module(m) {}

  std::unexpected<DecodeError> fail(std::string message) const { return decode_fail(std::move(message), position); }
  bool live() const { return !ctrl.back().unreachable && !ctrl.back().dead; }

  uint16_t slot(uint64_t p) {
    uint64_t s = L + p;
    if (s >= 65536) {
      overflow = true;
      return 0;
    }
    return uint16_t(s);
  }

  void push(Operand op) {
    if (op.kind != Operand::Register) ++lazy;
    stack.push_back(op);
    if (stack.size() > max_height) max_height = uint32_t(stack.size());
  }
  uint16_t push_register(ValType t) {
    uint32_t p = uint32_t(stack.size());
    push(Operand{Operand::Register, t, 0, 0});
    return slot(p);
  }
  void push_back(const std::vector<Popped>& values) {
    for (const Popped& v : values) push(v.op);
  }

  Decoded<Popped> pop_operand();
  Decoded<Popped> pop_typed(ValType t);
  // Pops the values of `types`, the last first, answering them in stack order;
  // with `retype`, a value of unknown type takes the type it was checked against.
  Decoded<std::vector<Popped>> pop_types(const std::vector<ValType>& types, bool retype = true);

  void append(const Instr& i) {
    if (live()) code.push_back(i);
  }
  void emit(const Instr& i, uint32_t p) {
    if (!live()) return;
    current = {true, uint32_t(code.size()), p};
    code.push_back(i);
  }
  Instr constant_instr(uint64_t v, uint16_t d) const {
    Instr i = make_instr(v >> 32 ? kConst64 : kConst32, d);
    i.set_imm(uint32_t(v));
    i.c = uint32_t(v >> 32);
    return i;
  }
  uint16_t operand_slot(const Operand& op, uint32_t p);
  void move_operand(const Operand& op, uint32_t p, uint16_t s);
  void materialize_from(uint32_t p);
  void cut_stack(uint32_t height);
  void mark_unreachable();

  // The previous instruction when it produced the operand at `p` and is still last.
  const Instr* fusable(uint32_t p) const {
    if (!previous.valid || previous.position != p || previous.index + 1 != code.size()) return nullptr;
    return &code[previous.index];
  }

  Decoded<void> branch_to(uint32_t depth);
  void emit_return(uint32_t n);
  bool is_direct_branch(const ControlFrame& f) const;
  Decoded<uint16_t> place_args(const std::vector<ValType>& types);
  void unary_op(ValType result, uint8_t op, const Popped& x);

  Decoded<void> translate_memory_op(uint8_t opcode, Reader& r);
  Decoded<void> translate_fc(Reader& r);
};

}  // namespace wasm::compile
