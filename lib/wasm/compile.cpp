/*
 * Checks a function body and translates it to register code in a single pass. compile_body sets up
 * the locals and the outermost frame, then BodyTranslator handles one opcode at a time, popping
 * typed operands from the Translator's stack and appending instructions to its code. An operand
 * may stay lazy, as a constant or a reference to a local, until its value is needed in a slot; the
 * lazy count must change together with the stack. Control frames record the stack height and the
 * branches to patch when a block ends. Type checks go on in dead code, where live() turns off the
 * emission of moves and branches.
 */
#include "wasm/compile.h"

#include "wasm/translator.h"
#include "wasm/try.h"

namespace wasm::compile {

namespace {

// Inverse of each of the ten i32 comparisons, in the order eq ne lt_s lt_u gt_s gt_u le_s le_u ge_s ge_u.
constexpr uint8_t kInverse[10] = {1, 0, 8, 9, 6, 7, 4, 5, 2, 3};

struct BlockType {
  std::vector<ValType> params, results;
};

}  // namespace

// Operands below the frame's height belong to the enclosing block and cannot be popped. In an
// unreachable frame the stack has no fixed content, so a pop at that height yields an operand of
// unknown type and leaves the stack as it is.
Decoded<Popped> Translator::pop_operand() {
  if (ctrl.empty()) return fail("unexpected end");
  const ControlFrame& f = ctrl.back();
  if (stack.size() > f.height) {
    Popped p{stack.back(), uint32_t(stack.size() - 1)};
    if (p.op.kind != Operand::Register) --lazy;
    stack.pop_back();
    return p;
  }
  if (f.unreachable) return Popped{Operand{Operand::Register, kUnknown, 0, 0}, uint32_t(stack.size())};
  return fail("type mismatch: not enough operands");
}

Decoded<Popped> Translator::pop_typed(ValType t) {
  TRY(p, pop_operand());
  // An unknown type on either side matches, which lets operands made up in unreachable code pass.
  if (p.op.type != kUnknown && p.op.type != t && t != kUnknown)
    return fail((std::string("type mismatch: expected ") + std::string(value_type_name(t)) + std::string(", found ") + std::string(value_type_name(p.op.type))));
  return p;
}

// Pops from the last type to the first, since the last value is on top, and returns the values in
// stack order so that push_back can restore them. With retype, an unknown operand takes on the
// type it was checked against, and later pops see it as that type.
Decoded<std::vector<Popped>> Translator::pop_types(const std::vector<ValType>& types, bool retype) {
  std::vector<Popped> out(types.size());
  for (size_t i = types.size(); i-- > 0;) {
    TRY(p, pop_typed(types[i]));
    if (retype && p.op.type == kUnknown) p.op.type = types[i];
    out[i] = p;
  }
  return out;
}

// A local's number is also its slot, so reading it needs no copy. A constant has no slot yet and
// is written to the one of its stack position p. Callers do this before they push the result,
// because the result takes over an operand's position.
uint16_t Translator::operand_slot(const Operand& op, uint32_t p) {
  switch (op.kind) {
    case Operand::Local: return uint16_t(op.local);
    case Operand::Constant: {
      uint16_t s = slot(p);
      append(constant_instr(op.constant, s));
      return s;
    }
    default: return slot(p);
  }
}

// Copies the value into slot s but leaves the stack entry alone; a caller that keeps the entry
// must mark it as a register and lower the lazy count, as materialize_from and set_local do. A
// register already in s needs no instruction.
void Translator::move_operand(const Operand& op, uint32_t p, uint16_t s) {
  if (!live()) return;
  switch (op.kind) {
    case Operand::Register: {
      uint16_t own = slot(p);
      if (own != s) code.push_back(make_instr(kCopy, s, own));
      break;
    }
    case Operand::Local: code.push_back(make_instr(kCopy, s, uint16_t(op.local))); break;
    case Operand::Constant: code.push_back(constant_instr(op.constant, s)); break;
  }
}

// Puts the operands from position p up into their own slots. This is needed where paths meet,
// because the code after that point reads values from their slots whichever way it was reached.
void Translator::materialize_from(uint32_t p) {
  if (lazy == 0) return;
  for (uint32_t i = p; i < stack.size() && lazy > 0; ++i) {
    Operand& op = stack[i];
    if (op.kind == Operand::Register) continue;
    move_operand(op, i, slot(i));
    op.kind = Operand::Register;
    --lazy;
  }
}

void Translator::cut_stack(uint32_t height) {
  while (stack.size() > height) {
    if (stack.back().kind != Operand::Register) --lazy;
    stack.pop_back();
  }
}

// Nothing flows on from here, so the frame's operands are dropped and further pops yield unknown
// types until an else or the end of the block.
void Translator::mark_unreachable() {
  ctrl.back().unreachable = true;
  cut_stack(ctrl.back().height);
}

// Tells whether the label's values already lie where the target expects them, so that a bare jump
// is enough. For a block of height 2 with one result this holds with 3 operands on the stack, but
// not with 4. The function's frame never qualifies, since leaving it takes a return instruction.
bool Translator::is_direct_branch(const ControlFrame& f) const {
  if (f.kind == ControlFrame::Function) return false;
  size_t n = f.label_types().size();
  return n == 0 || stack.size() - n == f.height;
}

// A single result may be returned from whatever slot holds it, so a local needs no copy. Several
// results must lie in consecutive slots, hence the materializing; the instruction then carries the
// first slot and the count.
void Translator::emit_return(uint32_t n) {
  if (!live()) return;
  if (n == 0) {
    code.push_back(make_instr(kReturnVoid));
  } else if (n == 1) {
    uint32_t p = uint32_t(stack.size() - 1);
    uint16_t s = operand_slot(stack.back(), p);
    code.push_back(make_instr(kReturnOne, s));
  } else {
    uint32_t first = uint32_t(stack.size() - n);
    materialize_from(first);
    Instr i = make_instr(kReturnMany, slot(first));
    i.set_imm(n);
    code.push_back(i);
  }
}

Decoded<void> Translator::branch_to(uint32_t depth) {
  if (depth >= ctrl.size()) return fail("unknown label");
  size_t ti = ctrl.size() - 1 - depth;
  const std::vector<ValType> types = ctrl[ti].label_types();
  TRY(values, pop_types(types));
  // Popping and pushing back checks the label's types and keeps the values on the stack for the
  // moves below.
  push_back(values);
  if (!live()) return {};
  uint32_t n = uint32_t(types.size());
  if (ctrl[ti].kind == ControlFrame::Function) {
    emit_return(n);
    return {};
  }
  uint32_t first = uint32_t(stack.size() - n);
  // Moves the label's values down to the target's height, lowest first. With height 2, two values
  // and 5 operands, position 3 goes to 2 and then 4 goes to 3; in the other order the value at 3
  // would be lost before it was read.
  for (uint32_t i = 0; i < n; ++i) move_operand(stack[first + i], first + i, slot(ctrl[ti].height + i));
  Instr br = make_instr(kBr);
  // A loop is entered again at its start, which is already known. Other blocks are left at their
  // end, so the branch is noted here and patched by op_end.
  if (ctrl[ti].kind == ControlFrame::Loop) {
    br.set_imm(ctrl[ti].start);
  } else {
    ctrl[ti].fixups.push_back({0, uint32_t(code.size())});
  }
  code.push_back(br);
  return {};
}

// Each argument goes to the slot of its own stack position, which makes them consecutive, and the
// first of these slots is returned. The caller pushes the results from the same position on, so
// they take the place of the arguments. Without arguments this is the next free slot.
Decoded<uint16_t> Translator::place_args(const std::vector<ValType>& types) {
  TRY(args, pop_types(types));
  for (const Popped& a : args) move_operand(a.op, a.pos, slot(a.pos));
  return slot(stack.size());
}

void Translator::unary_op(ValType result, uint8_t op, const Popped& x) {
  if (!live()) {
    push_register(result);
    return;
  }
  uint16_t a = operand_slot(x.op, x.pos);
  uint16_t d = push_register(result);
  emit(make_instr(op, d, a), x.pos);
}

namespace {

// Writes branch target `t` into the branch instruction `i`.
void set_target(Instr& i, uint32_t t) {
  // These three leave the a and b fields free for the target. The branches that compare need those
  // fields for the second operand, so their target is kept in c.
  if (i.op == kBr || i.op == kBrIf || i.op == kBrUnless)
    i.set_imm(t);
  else
    i.c = t;
}

class BodyTranslator {
 public:
  BodyTranslator(Translator& t, Reader& r) : t_(t), r_(r) {}

  Decoded<void> run() {
    while (!r_.at_end()) {
      t_.position = r_.offset();
      t_.previous = t_.current;
      t_.current = {};
      TRY(opcode, r_.read_byte());
      TRY(done, op(opcode));
      // Set by op_end when the function's own frame closes; running out of bytes before that is an
      // error.
      if (done) return {};
    }
    return decode_fail("unexpected end of section or function", r_.offset());
  }

 private:
  Decoded<BlockType> block_type() {
    if (r_.at_end()) return decode_fail("unexpected end of section or function", r_.offset());
    uint8_t b = *r_.cursor();
    BlockType bt;
    // Bytes 0x40 to 0x7F are the one-byte negative numbers of the signed encoding, used for the
    // empty type and the value types. Type indices are not negative, so they fall outside this
    // range: index 64, for example, is written 0xC0 0x00 and goes to read_s33.
    if (b >= 0x40 && b < 0x80) {
      r_.read_byte();
      switch (b) {
        case 0x40: return bt;
        case 0x7F: bt.results = {kI32}; return bt;
        case 0x7E: bt.results = {kI64}; return bt;
        case 0x7D: bt.results = {kF32}; return bt;
        case 0x7C: bt.results = {kF64}; return bt;
        case 0x70: bt.results = {kFuncRef}; return bt;
        case 0x6F: bt.results = {kExternRef}; return bt;
        case 0x7B: return t_.fail("SIMD (v128) is not supported");
        default: return t_.fail("malformed block type");
      }
    }
    TRY(x, r_.read_s33());
    if (x < 0) return t_.fail("malformed block type");
    if (uint64_t(x) >= t_.module.types.size()) return t_.fail("unknown type");
    bt.params = t_.module.types[x].params;
    bt.results = t_.module.types[x].results;
    return bt;
  }

  Decoded<void> enter(ControlFrame::Kind kind, BlockType bt, std::optional<Popped> cond) {
    TRY(params, t_.pop_types(bt.params));
    t_.push_back(params);
    Condition c;
    // Fusing takes the comparison off the end of the code, so it must come before the copies that
    // materialize_from may append behind it.
    if (cond && t_.live()) c = fuse_condition(*cond);
    // The whole stack is written out, not just the parameters. If an outer operand still referred
    // to a local, a local.set inside the block would save the old value on one path alone, and the
    // code after the block could not tell which path had run.
    t_.materialize_from(0);
    bool outer_dead = t_.ctrl.back().unreachable || t_.ctrl.back().dead;
    ControlFrame f;
    f.kind = kind;
    f.params = std::move(bt.params);
    f.results = std::move(bt.results);
    f.height = uint32_t(t_.stack.size() - f.params.size());
    f.dead = outer_dead;
    if (cond && t_.live()) {
      // A constant condition is decided now: non-zero falls into the block without a test, and
      // zero becomes a plain jump past it.
      if (cond->op.kind == Operand::Constant) {
        if (cond->op.constant == 0) {
          f.has_pending = true;
          f.pending = uint32_t(t_.code.size());
          t_.code.push_back(make_instr(kBr));
        }
      } else {
        f.has_pending = true;
        f.pending = uint32_t(t_.code.size());
        // Inverted, so it is taken when the condition is false. The frame remembers it as pending
        // until op_else or op_end knows where the false path continues.
        t_.code.push_back(branch_instr(c, true));
      }
    }
    // Taken after the copies above, so that a branch back to a loop does not run them again.
    f.start = uint32_t(t_.code.size());
    t_.ctrl.push_back(std::move(f));
    return {};
  }

  // Folds an i32.eqz or i32 comparison that produced the condition into the branch.
  Condition fuse_condition(const Popped& cond) {
    Condition c;
    c.kind = Condition::Slot;
    if (cond.op.kind == Operand::Local) {
      c.d = uint16_t(cond.op.local);
      return c;
    }
    // Both callers decide constants themselves and make no use of this result.
    if (cond.op.kind == Operand::Constant) return c;
    c.d = t_.slot(cond.pos);
    const Instr* prev = t_.fusable(cond.pos);
    if (!prev) return c;
    // Copied, because the instruction is removed below while its operands are still needed.
    Instr i = *prev;
    if (i.op == kI32Eqz) {
      c.kind = Condition::Eqz;
      c.d = i.a;
    } else if (i.op >= kI32Eq && i.op <= kI32GeU) {
      c.kind = Condition::Compare;
      c.cmp = i.op - kI32Eq;
      c.d = i.a;
      c.a = i.b;
    } else if (i.op >= kI32EqImm && i.op <= kI32GeUImm) {
      c.kind = Condition::CompareImm;
      c.cmp = i.op - kI32EqImm;
      c.d = i.a;
      c.imm = i.c;
    } else {
      return c;
    }
    t_.code.pop_back();
    return c;
  }

  // The conditional branch for `c`, taken when it holds (or, inverted, when it does not).
  static Instr branch_instr(const Condition& c, bool inverted) {
    // An eqz turns into the opposite plain branch on its own operand. For an inverted lt_s, number
    // 2, kInverse gives 8 and the code is kBrIfI32Eq + 8, which is kBrIfI32GeS; this relies on the
    // branch codes keeping the order of the comparisons.
    Instr i;
    switch (c.kind) {
      case Condition::Slot: i = make_instr(inverted ? kBrUnless : kBrIf, c.d); break;
      case Condition::Eqz: i = make_instr(inverted ? kBrIf : kBrUnless, c.d); break;
      case Condition::Compare:
        i = make_instr(uint8_t(kBrIfI32Eq + (inverted ? kInverse[c.cmp] : c.cmp)), c.d, c.a);
        break;
      case Condition::CompareImm:
        i = make_instr(uint8_t(kBrIfI32EqImm + (inverted ? kInverse[c.cmp] : c.cmp)), c.d);
        i.set_imm(c.imm);
        break;
    }
    return i;
  }

  // The block must leave exactly its results above its height. They are pushed back so that the
  // caller can write them to their slots or return them.
  Decoded<void> check_end_values(const ControlFrame& f) {
    TRY(values, t_.pop_types(f.results));
    if (t_.stack.size() != f.height) return t_.fail("type mismatch: values remaining on stack at end of block");
    t_.push_back(values);
    return {};
  }

  // A fixup with what 0 names an instruction in the code; otherwise it names an entry of the
  // br_table targets.
  void fix(const Fixup& fx, uint32_t target) {
    if (fx.what == 0)
      set_target(t_.code[fx.index], target);
    else
      t_.targets[fx.index] = target;
  }

  Decoded<void> op_else() {
    if (t_.ctrl.empty()) return t_.fail("else without if");
    if (t_.ctrl.back().kind != ControlFrame::If) return t_.fail("else without matching if");
    TRY_VOID(check_end_values(t_.ctrl.back()));
    ControlFrame& f = t_.ctrl.back();
    // Ends the first arm: its results go to their slots, and a jump over the else arm is left for
    // op_end to patch.
    if (t_.live()) {
      t_.materialize_from(f.height);
      f.fixups.push_back({0, uint32_t(t_.code.size())});
      t_.code.push_back(make_instr(kBr));
    }
    // Patched after that jump was added, so a false condition lands on the first instruction of
    // the else arm. A condition known to be non-zero has left nothing pending.
    if (f.has_pending) {
      set_target(t_.code[f.pending], uint32_t(t_.code.size()));
      f.has_pending = false;
    }
    f.kind = ControlFrame::Else;
    // The else arm is reached from the condition and not from the end of the first arm, so a
    // branch there does not make it unreachable. Its parameters are pushed as registers because
    // enter() has already put them in their slots.
    f.unreachable = false;
    t_.cut_stack(f.height);
    for (ValType p : f.params) t_.push_register(p);
    return {};
  }

  Decoded<bool> op_end() {
    if (t_.ctrl.empty()) return t_.fail("unexpected end");
    const ControlFrame& top = t_.ctrl.back();
    // Without an else, a false condition jumps to the end with the parameters still in their
    // slots, so they must serve as the results.
    if (top.kind == ControlFrame::If && top.params != top.results)
      return t_.fail("type mismatch: if without else must leave its parameters");
    TRY_VOID(check_end_values(top));
    if (top.kind == ControlFrame::Function) {
      t_.emit_return(uint32_t(top.results.size()));
      t_.ctrl.pop_back();
      return true;
    }
    // Falling through must leave the results in the same slots as branching to the end does. The
    // copies come before e is taken, so that branches land behind them.
    if (t_.live()) t_.materialize_from(top.height);
    uint32_t e = uint32_t(t_.code.size());
    ControlFrame f = std::move(t_.ctrl.back());
    t_.ctrl.pop_back();
    if (f.has_pending && f.pending < e) set_target(t_.code[f.pending], e);
    for (const Fixup& fx : f.fixups) fix(fx, e);
    t_.cut_stack(f.height);
    for (ValType r : f.results) t_.push_register(r);
    return false;
  }

  Decoded<void> op_br_if(uint32_t depth) {
    TRY(cond, t_.pop_typed(kI32));
    if (depth >= t_.ctrl.size()) return t_.fail("unknown label");
    size_t ti = t_.ctrl.size() - 1 - depth;
    TRY(values, t_.pop_types(t_.ctrl[ti].label_types()));
    t_.push_back(values);
    if (!t_.live()) return {};
    // With a constant condition, zero emits nothing. Another value emits a plain branch, but the
    // operators that follow are still translated as reachable, so the stack has to survive.
    if (cond.op.kind == Operand::Constant) {
      if (cond.op.constant == 0) return {};
      return branch_keeping_stack(depth);
    }
    Condition c = fuse_condition(cond);
    ControlFrame& target = t_.ctrl[ti];
    if (t_.is_direct_branch(target)) {
      // On this path the values go to their own slots before the test, so they are in place
      // whether or not the branch is taken.
      t_.materialize_from(uint32_t(t_.stack.size() - target.label_types().size()));
      Instr br = branch_instr(c, false);
      if (target.kind == ControlFrame::Loop)
        set_target(br, target.start);
      else
        target.fixups.push_back({0, uint32_t(t_.code.size())});
      t_.code.push_back(br);
      return {};
    }
    // The moves or the return belong to the taken path alone, so an inverted branch jumps over
    // them; its target is set once they have been emitted.
    uint32_t skip = uint32_t(t_.code.size());
    t_.code.push_back(branch_instr(c, true));
    TRY_VOID(branch_keeping_stack(depth));
    set_target(t_.code[skip], uint32_t(t_.code.size()));
    return {};
  }

  // A branch whose code continues after it: the operand stack is left as it was.
  Decoded<void> branch_keeping_stack(uint32_t depth) {
    // branch_to may mark lazy operands as registers with copies that run on the taken path alone.
    // The path that continues has not run them, so the stack and its lazy count are put back
    // together.
    std::vector<Operand> saved = t_.stack;
    uint32_t lazy = t_.lazy;
    TRY_VOID(t_.branch_to(depth));
    t_.stack = std::move(saved);
    t_.lazy = lazy;
    return {};
  }

  Decoded<void> op_br_table() {
    TRY(n, r_.read_u32());
    if (n > 1048576) return decode_fail("too many br_table targets", r_.offset());
    std::vector<uint32_t> labels;
    // A label takes at least one byte, so the reservation is bounded by the bytes that remain and
    // not by the declared count alone.
    labels.reserve(std::min<uint64_t>(n + 1ull, r_.remaining() + 1));
    for (uint64_t j = 0; j <= n; ++j) {
      TRY(l, r_.read_u32());
      labels.push_back(l);
    }
    TRY(index, t_.pop_typed(kI32));
    uint32_t def = labels.back();
    if (def >= t_.ctrl.size()) return t_.fail("unknown label");
    size_t arity = t_.ctrl[t_.ctrl.size() - 1 - def].label_types().size();
    for (uint32_t l : labels) {
      if (l >= t_.ctrl.size()) return t_.fail("unknown label");
      const ControlFrame& f = t_.ctrl[t_.ctrl.size() - 1 - l];
      if (f.label_types().size() != arity) return t_.fail("type mismatch: br_table targets have different arities");
      // The same values are checked against each label in turn. Unknown operands keep their
      // unknown type, because in unreachable code labels of differing types may all accept them.
      TRY(values, t_.pop_types(f.label_types(), false));
      t_.push_back(values);
    }
    if (t_.live()) {
      uint16_t s = t_.operand_slot(index.op, index.pos);
      // Done ahead of the dispatch, so the values are in their slots whichever target is chosen.
      t_.materialize_from(uint32_t(t_.stack.size() - arity));
      uint32_t first = uint32_t(t_.targets.size());
      Instr bt = make_instr(kBrTable, s);
      // The immediate is where this table starts in targets, and c is n. The table has n + 1
      // entries with the default last, so entry n is the default.
      bt.set_imm(first);
      bt.c = n;
      t_.code.push_back(bt);
      std::vector<uint32_t> noted;
      for (uint32_t j = 0; j <= n; ++j) {
        t_.targets.push_back(0);
        ControlFrame& f = t_.ctrl[t_.ctrl.size() - 1 - labels[j]];
        if (t_.is_direct_branch(f)) {
          if (f.kind == ControlFrame::Loop)
            t_.targets[first + j] = f.start;
          else
            f.fixups.push_back({1, first + j});
        } else {
          noted.push_back(j);
        }
      }
      // A target that needs its values moved, or that returns, cannot be jumped to directly. It
      // gets its own piece of code behind the table instruction, and its table entry points there.
      for (uint32_t j : noted) {
        t_.targets[first + j] = uint32_t(t_.code.size());
        TRY_VOID(branch_keeping_stack(labels[j]));
      }
    }
    t_.mark_unreachable();
    return {};
  }

  Decoded<void> op_call(uint32_t f) {
    if (f >= t_.module.func_types.size()) return t_.fail((std::string("unknown function ") + std::to_string(f)));
    const FuncType& type = t_.module.func_type(f);
    TRY(base, t_.place_args(type.params));
    // Function numbers count the imports first. With 3 imports, function 2 is an import call with
    // immediate 2, and function 5 is a call of the defined function 2.
    if (f < t_.module.imported_funcs) {
      Instr i = make_instr(kCallImport, base);
      i.set_imm(f);
      t_.append(i);
    } else {
      Instr i = make_instr(kCall, base);
      i.set_imm(uint32_t(f - t_.module.imported_funcs));
      t_.append(i);
    }
    for (ValType r : type.results) t_.push_register(r);
    return {};
  }

  Decoded<void> op_call_indirect() {
    TRY(type_index, r_.read_u32());
    TRY(table, r_.read_u32());
    if (type_index >= t_.module.types.size()) return t_.fail("unknown type");
    if (table >= t_.module.tables.size()) return t_.fail((std::string("unknown table ") + std::to_string(table)));
    if (t_.module.tables[table].elem != kFuncRef) return t_.fail("type mismatch: call_indirect on a non-funcref table");
    const FuncType& type = t_.module.types[type_index];
    std::vector<ValType> args = type.params;
    // The table index is checked and placed as one more argument, so it ends up in the slot right
    // after the last parameter.
    args.push_back(kI32);
    TRY(base, t_.place_args(args));
    Instr i = make_instr(kCallIndirect, base);
    i.set_imm(type_index);
    i.c = table;
    t_.append(i);
    for (ValType r : type.results) t_.push_register(r);
    return {};
  }

  Decoded<void> op_select(bool typed) {
    ValType type = kUnknown;
    if (typed) {
      TRY(n, r_.read_u32());
      if (n != 1) return t_.fail("invalid result arity for select");
      TRY(vt, r_.read_value_type());
      type = vt;
    }
    // The condition is on top, then the second choice, then the first; a non-zero condition picks
    // the first.
    TRY(cond, t_.pop_typed(kI32));
    Popped first, second;
    ValType result;
    if (typed) {
      TRY(b, t_.pop_typed(type));
      TRY(a, t_.pop_typed(type));
      first = a;
      second = b;
      result = type;
    } else {
      TRY(b, t_.pop_operand());
      TRY(a, t_.pop_operand());
      first = a;
      second = b;
      if (is_ref(a.op.type) || is_ref(b.op.type))
        return t_.fail("type mismatch: select without a type needs numeric operands");
      if (a.op.type != kUnknown && b.op.type != kUnknown && a.op.type != b.op.type)
        return t_.fail("type mismatch: select operands differ");
      // When one operand's type is unknown, the other one decides the result.
      result = a.op.type != kUnknown ? a.op.type : b.op.type;
    }
    if (!t_.live()) {
      t_.push_register(result);
      return {};
    }
    // No select is needed here: the chosen operand is moved to the first operand's slot, which is
    // the position the result is pushed at.
    if (cond.op.kind == Operand::Constant) {
      const Popped& chosen = cond.op.constant ? first : second;
      t_.move_operand(chosen.op, chosen.pos, t_.slot(first.pos));
      t_.push_register(result);
      return {};
    }
    uint16_t a = t_.operand_slot(first.op, first.pos);
    uint16_t b = t_.operand_slot(second.op, second.pos);
    uint16_t c = t_.operand_slot(cond.op, cond.pos);
    uint16_t d = t_.push_register(result);
    t_.emit(make_instr(kSelect, d, a, b, c), first.pos);
    return {};
  }

  Decoded<void> op_local(uint8_t opcode) {
    TRY(i, r_.read_u32());
    if (i >= t_.L) return t_.fail("unknown local");
    ValType type = t_.locals[i];
    if (opcode == 0x20) {
      // Reading a local emits nothing. The entry refers to the local itself until the value is
      // needed in a slot or the local is about to be overwritten.
      if (t_.live())
        t_.push(Operand{Operand::Local, type, i, 0});
      else
        t_.push_register(type);
      return {};
    }
    TRY(v, t_.pop_typed(type));
    if (t_.live()) set_local(i, v);
    if (opcode == 0x22) {
      if (t_.live())
        t_.push(Operand{Operand::Local, type, i, 0});
      else
        t_.push_register(type);
    }
    return {};
  }

  void set_local(uint32_t i, const Popped& v) {
    if (v.op.kind == Operand::Local && v.op.local == i) return;
    bool moved = false;
    // Operands that still refer to this local must keep its old value, so they are copied out
    // first. After local.get 0, i32.const 5, local.set 0, the value read is saved in its own slot
    // before 5 is written to local 0.
    if (t_.lazy) {
      for (uint32_t p = 0; p < t_.stack.size(); ++p) {
        Operand& o = t_.stack[p];
        if (o.kind == Operand::Local && o.local == i) {
          t_.move_operand(o, p, t_.slot(p));
          o.kind = Operand::Register;
          --t_.lazy;
          moved = true;
        }
      }
    }
    uint16_t d = uint16_t(i);
    switch (v.op.kind) {
      case Operand::Local: t_.code.push_back(make_instr(kCopy, d, uint16_t(v.op.local))); break;
      case Operand::Constant: t_.code.push_back(t_.constant_instr(v.op.constant, d)); break;
      case Operand::Register: {
        // The instruction that computed the value can write to the local directly, which saves a
        // copy. The copies made above would then be last in the code, so they rule this out. Codes
        // from kBr on are excluded because d can have another use there, such as the first
        // argument slot of a call.
        const Instr* prev = moved ? nullptr : t_.fusable(v.pos);
        if (prev && prev->op < kBr)
          t_.code.back().d = d;
        else
          t_.code.push_back(make_instr(kCopy, d, t_.slot(v.pos)));
        break;
      }
    }
  }

  Decoded<void> op_global(uint8_t opcode) {
    TRY(i, r_.read_u32());
    if (i >= t_.module.globals.size()) return t_.fail("unknown global");
    const GlobalType& g = t_.module.globals[i];
    // The value is loaded at once and not left lazy like a local, since a later global.set or a
    // call could change the global before the value is used.
    if (opcode == 0x23) {
      uint32_t p = uint32_t(t_.stack.size());
      uint16_t d = t_.push_register(g.type);
      Instr in = make_instr(kGlobalGet, d);
      in.set_imm(i);
      t_.emit(in, p);
      return {};
    }
    if (!g.mut) return t_.fail("global is immutable");
    TRY(v, t_.pop_typed(g.type));
    if (t_.live()) {
      Instr in = make_instr(kGlobalSet, t_.operand_slot(v.op, v.pos));
      in.set_imm(i);
      t_.code.push_back(in);
    }
    return {};
  }

  void push_constant(ValType t, uint64_t v) { t_.push(Operand{Operand::Constant, t, 0, v}); }

  Decoded<void> unary(ValType in, ValType out, uint8_t op) {
    TRY(x, t_.pop_typed(in));
    t_.unary_op(out, op, x);
    return {};
  }

  // Changes an operand's type without emitting code; even a lazy operand stays lazy. For the
  // unsigned extension from i32 to i64 this depends on the upper half of the slot being zero: the
  // i32 constant -1 is pushed as 0xFFFFFFFF and so reads as 4294967295.
  Decoded<void> retype(ValType in, ValType out) {
    TRY(x, t_.pop_typed(in));
    x.op.type = out;
    t_.push(x.op);
    return {};
  }

  // i32/i64 operator number (add=0 .. rotr=14, eq=15 .. ge_u=24) to its immediate form, or 0.
  static uint8_t immediate_op(bool i64, int n) {
    // Subtraction shares the add code because binary() negates its constant. Zero, which is the
    // number of kCopy, marks the operators without an entry: division, remainder, rotates, and the
    // i64 le and ge comparisons.
    static const uint8_t k32[25] = {kI32AddImm, kI32AddImm, kI32MulImm, 0, 0, 0, 0, kI32AndImm, kI32OrImm, kI32XorImm,
                                    kI32ShlImm, kI32ShrSImm, kI32ShrUImm, 0, 0,
                                    kI32EqImm, kI32NeImm, kI32LtSImm, kI32LtUImm, kI32GtSImm, kI32GtUImm,
                                    kI32LeSImm, kI32LeUImm, kI32GeSImm, kI32GeUImm};
    static const uint8_t k64[25] = {kI64AddImm, kI64AddImm, kI64MulImm, 0, 0, 0, 0, kI64AndImm, kI64OrImm, kI64XorImm,
                                    kI64ShlImm, kI64ShrSImm, kI64ShrUImm, 0, 0,
                                    kI64EqImm, kI64NeImm, kI64LtSImm, kI64LtUImm, kI64GtSImm, kI64GtUImm, 0, 0, 0, 0};
    return i64 ? k64[n] : k32[n];
  }

  // The instruction has 32 bits for the immediate. An i64 constant qualifies when it lies in the
  // signed 32-bit range, so that its low half still determines the whole value.
  static bool fits_imm(bool i64, uint64_t v) {
    if (!i64) return true;
    int64_t s = int64_t(v);
    return s >= -2147483648LL && s <= 2147483647LL;
  }

  Decoded<void> binary(ValType t, ValType result, uint8_t op, uint8_t imm_op, bool commutative, bool negate) {
    TRY(right, t_.pop_typed(t));
    TRY(left, t_.pop_typed(t));
    if (!t_.live()) {
      t_.push_register(result);
      return {};
    }
    bool i64 = t == kI64;
    if (imm_op) {
      const Popped* value = nullptr;
      const Popped* other = nullptr;
      uint64_t v = 0;
      if (right.op.kind == Operand::Constant) {
        // x - 5 becomes an addition of -5, stored as 0xFFFFFFFB. The range is tested after
        // negating: subtracting 2147483648 from an i64 fits as -2147483648, but subtracting
        // -2147483648 does not.
        v = negate ? uint64_t(0) - right.op.constant : right.op.constant;
        if (fits_imm(i64, v)) value = &right, other = &left;
      }
      // A constant on the left can be used when the order does not matter: 5 + x is translated as
      // x + 5, while 5 - x keeps both operands in slots.
      if (!value && commutative && left.op.kind == Operand::Constant && fits_imm(i64, left.op.constant)) {
        v = left.op.constant;
        value = &left, other = &right;
      }
      if (value) {
        uint16_t a = t_.operand_slot(other->op, other->pos);
        uint16_t d = t_.push_register(result);
        t_.emit(make_instr(imm_op, d, a, 0, uint32_t(v)), left.pos);
        return {};
      }
    }
    uint16_t a = t_.operand_slot(left.op, left.pos);
    uint16_t b = t_.operand_slot(right.op, right.pos);
    uint16_t d = t_.push_register(result);
    t_.emit(make_instr(op, d, a, b), left.pos);
    return {};
  }

  // i32/i64 arithmetic and comparisons: n is the operator number as in immediate_op.
  Decoded<void> integer_binary(bool i64, int n) {
    ValType t = i64 ? kI64 : kI32;
    bool compare = n >= 15;
    // Operator numbers follow the order of the Op list, so 17 for i32 is kI32Eq + 2, which is
    // kI32LtS.
    uint8_t op = compare ? uint8_t((i64 ? kI64Eq : kI32Eq) + (n - 15)) : uint8_t((i64 ? kI64Add : kI32Add) + n);
    bool commutative = n == 0 || n == 2 || n == 7 || n == 8 || n == 9 || n == 15 || n == 16;
    if (!i64 && n == 0 && t_.live()) {
      if (auto fused = fuse_add_shl()) return *fused;
    }
    if (!i64 && n >= 3 && n <= 6 && t_.live() && t_.stack.size() >= 2) {
      const Operand& r = t_.stack.back();
      const Operand& l = t_.stack[t_.stack.size() - 2];
      uint32_t c = uint32_t(r.constant);
      bool is_signed = n == 3 || n == 5;
      // Zero divisors, and -1 for the signed forms, are left to the general instructions, as these
      // are the cases where WebAssembly traps or the quotient can overflow. The immediate forms
      // are thus never given such a divisor. Operands of another type also go on to binary(),
      // which reports the mismatch.
      if (r.kind == Operand::Constant && r.type == kI32 && l.type == kI32 && c != 0 && !(is_signed && c == 0xFFFFFFFFu)) {
        static const uint8_t kOps[4] = {kI32DivSImm, kI32DivUImm, kI32RemSImm, kI32RemUImm};
        TRY(right, t_.pop_typed(kI32));
        TRY(left, t_.pop_typed(kI32));
        (void)right;
        uint16_t a = t_.operand_slot(left.op, left.pos);
        uint16_t d = t_.push_register(kI32);
        t_.emit(make_instr(kOps[n - 3], d, a, 0, c), left.pos);
        return {};
      }
    }
    return binary(t, compare ? kI32 : t, op, immediate_op(i64, n), commutative, n == 1);
  }

  std::optional<Decoded<void>> fuse_add_shl() {
    if (t_.stack.size() < 2) return std::nullopt;
    uint32_t top = uint32_t(t_.stack.size() - 1);
    const Operand& r = t_.stack[top];
    const Operand& l = t_.stack[top - 1];
    // Folds a + (b << k) into one instruction when the shift has just been computed as the right
    // operand. With local.get 0, local.get 1, i32.const 2, i32.shl, i32.add, the result has a = 0,
    // b = 1 and k = 2. A constant on the left is refused, because binary() turns that into an add
    // with an immediate.
    if (r.type != kI32 || l.type != kI32 || r.kind != Operand::Register || l.kind == Operand::Constant) return std::nullopt;
    const Instr* prev = t_.fusable(top);
    if (!prev || prev->op != kI32ShlImm) return std::nullopt;
    Instr shl = *prev;
    t_.code.pop_back();
    auto right = t_.pop_operand();
    auto left = t_.pop_operand();
    uint16_t a = t_.operand_slot(left->op, left->pos);
    uint16_t d = t_.push_register(kI32);
    Instr i = make_instr(kI32AddShl, d, a, shl.a);
    // WebAssembly takes i32 shift counts modulo 32, so the low five bits are enough and fit in k.
    i.k = uint8_t(shl.c & 31);
    t_.emit(i, left->pos);
    (void)right;
    return Decoded<void>{};
  }

  Decoded<void> float_binary(ValType t, uint8_t op) { return binary(t, t, op, 0, false, false); }
  Decoded<void> float_compare(ValType t, uint8_t op) { return binary(t, kI32, op, 0, false, false); }

  Decoded<void> conversion(uint8_t opcode) {
    struct Conv { ValType in, out; };
    static const Conv kTable[] = {
        {kI64, kI32}, {kF32, kI32}, {kF32, kI32}, {kF64, kI32}, {kF64, kI32}, {kI32, kI64}, {kI32, kI64},
        {kF32, kI64}, {kF32, kI64}, {kF64, kI64}, {kF64, kI64}, {kI32, kF32}, {kI32, kF32}, {kI64, kF32},
        {kI64, kF32}, {kF64, kF32}, {kI32, kF64}, {kI32, kF64}, {kI64, kF64}, {kI64, kF64}, {kF32, kF64},
        {kF32, kI32}, {kF64, kI64}, {kI32, kF32}, {kI64, kF64}};
    // The table has one entry for each opcode from 0xA7 to 0xBF.
    const Conv& c = kTable[opcode - 0xA7];
    // The unsigned extension and the four reinterpretations keep the bits of the slot, so the type
    // is all that changes.
    if (opcode == 0xAD || opcode >= 0xBC) return retype(c.in, c.out);
    // The offset grows by one after 0xAD, which has no Op of its own: 0xAC is 172 - 119 = 53,
    // kI64ExtendI32S, and 0xAE is 174 - 120 = 54, kI64TruncF32S.
    uint8_t op = opcode <= 0xAC ? uint8_t(opcode - 119) : uint8_t(opcode - 120);
    return unary(c.in, c.out, op);
  }

  Decoded<bool> op(uint8_t opcode) {
    switch (opcode) {
      case 0x00:
        t_.append(make_instr(kUnreachable));
        t_.mark_unreachable();
        return false;
      case 0x01: return false;
      case 0x02: case 0x03: {
        TRY(bt, block_type());
        TRY_VOID(enter(opcode == 0x02 ? ControlFrame::Block : ControlFrame::Loop, std::move(bt), std::nullopt));
        return false;
      }
      case 0x04: {
        TRY(bt, block_type());
        TRY(cond, t_.pop_typed(kI32));
        TRY_VOID(enter(ControlFrame::If, std::move(bt), cond));
        return false;
      }
      case 0x05: TRY_VOID(op_else()); return false;
      case 0x0B: return op_end();
      case 0x0C: {
        TRY(depth, r_.read_u32());
        TRY_VOID(t_.branch_to(depth));
        t_.mark_unreachable();
        return false;
      }
      case 0x0D: {
        TRY(depth, r_.read_u32());
        TRY_VOID(op_br_if(depth));
        return false;
      }
      case 0x0E: TRY_VOID(op_br_table()); return false;
      case 0x0F:
        // The outermost frame is the function's own, so a return is a branch to the greatest
        // depth.
        TRY_VOID(t_.branch_to(uint32_t(t_.ctrl.size() - 1)));
        t_.mark_unreachable();
        return false;
      case 0x10: {
        TRY(f, r_.read_u32());
        TRY_VOID(op_call(f));
        return false;
      }
      case 0x11: TRY_VOID(op_call_indirect()); return false;
      case 0x12: case 0x13: return t_.fail("tail calls are not supported");
      case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x18: case 0x19:
        return t_.fail((std::string("unsupported opcode 0x") + hex2(opcode) + std::string(" (exceptions or tail calls)")));
      case 0x1A: TRY_VOID(t_.pop_operand()); return false;
      case 0x1B: TRY_VOID(op_select(false)); return false;
      case 0x1C: TRY_VOID(op_select(true)); return false;
      case 0x20: case 0x21: case 0x22: TRY_VOID(op_local(opcode)); return false;
      case 0x23: case 0x24: TRY_VOID(op_global(opcode)); return false;
      case 0x41: {
        TRY(v, r_.read_i32());
        push_constant(kI32, uint32_t(v));
        return false;
      }
      case 0x42: {
        TRY(v, r_.read_i64());
        push_constant(kI64, uint64_t(v));
        return false;
      }
      case 0x43: {
        TRY(v, r_.read_fixed32());
        push_constant(kF32, v);
        return false;
      }
      case 0x44: {
        TRY(v, r_.read_fixed64());
        push_constant(kF64, v);
        return false;
      }
      case 0x45: TRY_VOID(unary(kI32, kI32, kI32Eqz)); return false;
      case 0x50: TRY_VOID(unary(kI64, kI32, kI64Eqz)); return false;
      case 0xFC: TRY_VOID(t_.translate_fc(r_)); return false;
      case 0xFD: return t_.fail("SIMD is not supported");
      case 0xFB: case 0xFE: return t_.fail((std::string("unsupported opcode prefix 0x") + hex2(opcode)));
    }
    if (opcode == 0x25 || opcode == 0x26 || (opcode >= 0x28 && opcode <= 0x40) || (opcode >= 0xD0 && opcode <= 0xD2)) {
      TRY_VOID(t_.translate_memory_op(opcode, r_));
      return false;
    }
    // From here on runs of opcodes are mapped by their distance from the first one, so the Op list
    // has to keep the WebAssembly order within each run. 0x48, i32.lt_s, gives operator number 17.
    if (opcode >= 0x46 && opcode <= 0x4F) { TRY_VOID(integer_binary(false, 15 + opcode - 0x46)); return false; }
    if (opcode >= 0x51 && opcode <= 0x5A) { TRY_VOID(integer_binary(true, 15 + opcode - 0x51)); return false; }
    if (opcode >= 0x5B && opcode <= 0x60) { TRY_VOID(float_compare(kF32, uint8_t(kF32Eq + opcode - 0x5B))); return false; }
    if (opcode >= 0x61 && opcode <= 0x66) { TRY_VOID(float_compare(kF64, uint8_t(kF64Eq + opcode - 0x61))); return false; }
    if (opcode >= 0x67 && opcode <= 0x69) { TRY_VOID(unary(kI32, kI32, uint8_t(kI32Clz + opcode - 0x67))); return false; }
    if (opcode >= 0x6A && opcode <= 0x78) { TRY_VOID(integer_binary(false, opcode - 0x6A)); return false; }
    if (opcode >= 0x79 && opcode <= 0x7B) { TRY_VOID(unary(kI64, kI64, uint8_t(kI64Clz + opcode - 0x79))); return false; }
    if (opcode >= 0x7C && opcode <= 0x8A) { TRY_VOID(integer_binary(true, opcode - 0x7C)); return false; }
    if (opcode >= 0x8B && opcode <= 0x91) { TRY_VOID(unary(kF32, kF32, uint8_t(kF32Abs + opcode - 0x8B))); return false; }
    if (opcode >= 0x92 && opcode <= 0x98) { TRY_VOID(float_binary(kF32, uint8_t(kF32Add + opcode - 0x92))); return false; }
    if (opcode >= 0x99 && opcode <= 0x9F) { TRY_VOID(unary(kF64, kF64, uint8_t(kF64Abs + opcode - 0x99))); return false; }
    if (opcode >= 0xA0 && opcode <= 0xA6) { TRY_VOID(float_binary(kF64, uint8_t(kF64Add + opcode - 0xA0))); return false; }
    if (opcode >= 0xA7 && opcode <= 0xBF) { TRY_VOID(conversion(opcode)); return false; }
    if (opcode >= 0xC0 && opcode <= 0xC4) {
      ValType t = opcode <= 0xC1 ? kI32 : kI64;
      TRY_VOID(unary(t, t, uint8_t(kI32Extend8S + opcode - 0xC0)));
      return false;
    }
    return t_.fail((std::string("illegal opcode 0x") + hex2(opcode)));
  }

  Translator& t_;
  Reader& r_;
};

}  // namespace

Decoded<FuncBody> compile_body(const Module& module, const FuncType& type, Reader& body) {
  Translator t(module);
  // Parameters are the first locals, and the declared ones are numbered after them.
  t.locals = type.params;
  TRY(groups, body.read_count(2, 50000, "locals"));
  for (uint32_t g = 0; g < groups; ++g) {
    TRY(count, body.read_u32());
    TRY(vt, body.read_value_type());
    // Added in 64 bits and tested before the insert, so a huge count is refused without memory
    // being taken for it.
    if (uint64_t(t.locals.size()) + count > 50000) return decode_fail("too many locals", body.offset());
    t.locals.insert(t.locals.end(), count, vt);
  }
  t.L = uint32_t(t.locals.size());
  // The body counts as a block with the function's results, so its final end and a branch to its
  // label both become returns.
  ControlFrame f;
  f.kind = ControlFrame::Function;
  f.results = type.results;
  t.ctrl.push_back(std::move(f));
  t.code.reserve(body.remaining() / 2);
  BodyTranslator bt(t, body);
  TRY_VOID(bt.run());
  if (!body.at_end()) return decode_fail("operators remaining after end of function", body.offset());
  // Slot numbers have 16 bits, so 65536 slots, 0 to 65535, are the most a body can address. The
  // greatest stack height is known only after the translation, and code whose slot numbers were
  // cut short is thrown away here.
  if (uint64_t(t.max_height) + t.L > 65536 || t.overflow)
    return decode_fail("function too large: more than 65536 locals and operands", body.end_offset());
  FuncBody fb;
  t.code.shrink_to_fit();
  fb.code = std::move(t.code);
  fb.targets = std::move(t.targets);
  fb.param_count = uint32_t(type.params.size());
  fb.local_count = t.L;
  fb.frame_slots = t.L + t.max_height;
  return fb;
}

}  // namespace wasm::compile
