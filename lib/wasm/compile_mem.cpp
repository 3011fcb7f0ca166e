// Translation of the memory, table, reference and 0xfc-prefixed operators.
#include "wasm/translator.h"
#include "wasm/try.h"

namespace wasm::compile {

namespace {

// Table row describing one load or store: the largest alignment exponent allowed, the value type
// on the operand stack, and the register op that does the work. Rows are picked by opcode minus
// the first opcode of the table, so their order is fixed; 0x35 gives 13, the last load. Floats
// share the integer ops because only raw bits move. The unsigned i64 loads share 32-bit ops too,
// which holds only while those ops leave the upper half of the register zero.
struct Access {
  uint8_t log2_size;
  ValType type;
  uint8_t op;
};

// 0x28 to 0x35.
constexpr Access kLoads[] = {
    {2, kI32, kI32Load},    {3, kI64, kI64Load},    {2, kF32, kI32Load},    {3, kF64, kI64Load},
    {0, kI32, kI32Load8S},  {0, kI32, kI32Load8U},  {1, kI32, kI32Load16S}, {1, kI32, kI32Load16U},
    {0, kI64, kI64Load8S},  {0, kI64, kI32Load8U},  {1, kI64, kI64Load16S}, {1, kI64, kI32Load16U},
    {2, kI64, kI64Load32S}, {2, kI64, kI32Load}};
// 0x36 to 0x3e.
constexpr Access kStores[] = {
    {2, kI32, kI32Store},   {3, kI64, kI64Store},   {2, kF32, kI32Store},  {3, kF64, kI64Store},
    {0, kI32, kI32Store8},  {1, kI32, kI32Store16}, {0, kI64, kI32Store8}, {1, kI64, kI32Store16},
    {2, kI64, kI32Store}};

}  // namespace

namespace {

// Checks the alignment and answers just the offset, since alignment has no effect on the generated
// code. Alignment is an exponent: an i32 load accepts 0 to 2 and refuses 3. Bit 0x40 announces a
// memory index ahead of the offset, so it must be tested before the offset is read.
Decoded<uint32_t> memory_immediate(Translator& t, Reader& r, uint8_t log2_size) {
  TRY(align, r.read_u32());
  if (align & 0x40) return t.fail("multiple memories are not supported");
  TRY(offset, r.read_u32());
  TRY_VOID(t.module.check_memory(t.position));
  if (align > log2_size) return t.fail("alignment must not be larger than natural");
  return offset;
}

// Reads a raw byte, not a LEB128 number, so a padded zero such as 0x80 0x00 is refused.
Decoded<void> memory_byte(Translator& t, Reader& r) {
  TRY(b, r.read_byte());
  if (b != 0) return t.fail("multiple memories are not supported");
  return {};
}

Decoded<void> load(Translator& t, Reader& r, uint8_t opcode) {
  const Access& acc = kLoads[opcode - 0x28];
  TRY(offset, memory_immediate(t, r, acc.log2_size));
  TRY(addr, t.pop_typed(kI32));
  // In unreachable code the result type must still be pushed, so that the operators after it can
  // be type-checked.
  if (!t.live()) {
    t.push_register(acc.type);
    return {};
  }
  // Folds a preceding address addition into the load. The test is on the register op, so f32.load
  // and i64.load32_u qualify as well. The fused op has to wrap the sum to 32 bits before it adds
  // the offset: 0xFFFFFFFF + 1 with offset 4 must address 4.
  if (acc.op == kI32Load) {
    const Instr* prev = t.fusable(addr.pos);
    if (prev && (prev->op == kI32Add || prev->op == kI32AddShl)) {
      // Copied by value, because pop_back removes the instruction that prev points to.
      Instr add = *prev;
      t.code.pop_back();
      uint16_t d = t.push_register(acc.type);
      Instr i = make_instr(add.op == kI32Add ? kI32LoadAdd : kI32LoadAddShl, d, add.a, add.b, offset);
      i.k = add.k;
      t.emit(i, addr.pos);
      return {};
    }
  }
  // The address gets its register before the result is pushed, as the result takes over the stack
  // position the address had.
  uint16_t a = t.operand_slot(addr.op, addr.pos);
  uint16_t d = t.push_register(acc.type);
  t.emit(make_instr(acc.op, d, a, 0, offset), addr.pos);
  return {};
}

// The value lies on top of the stack and is popped first. No result is pushed, and the d field, a
// destination in loads, carries the address here.
Decoded<void> store(Translator& t, Reader& r, uint8_t opcode) {
  const Access& acc = kStores[opcode - 0x36];
  TRY(offset, memory_immediate(t, r, acc.log2_size));
  TRY(value, t.pop_typed(acc.type));
  TRY(addr, t.pop_typed(kI32));
  if (!t.live()) return {};
  uint16_t d = t.operand_slot(addr.op, addr.pos);
  uint16_t a = t.operand_slot(value.op, value.pos);
  t.append(make_instr(acc.op, d, a, 0, offset));
  return {};
}

}  // namespace

Decoded<void> Translator::translate_memory_op(uint8_t opcode, Reader& r) {
  if (opcode >= 0x28 && opcode <= 0x35) return load(*this, r, opcode);
  if (opcode >= 0x36 && opcode <= 0x3E) return store(*this, r, opcode);
  switch (opcode) {
    case 0x3F: case 0x40: {
      TRY_VOID(memory_byte(*this, r));
      TRY_VOID(module.check_memory(position));
      if (opcode == 0x3F) {
        // Taken before the push, this height is the stack position of the result, which emit
        // expects.
        uint32_t p = uint32_t(stack.size());
        uint16_t d = push_register(kI32);
        emit(make_instr(kMemorySize, d), p);
        return {};
      }
      TRY(delta, pop_typed(kI32));
      unary_op(kI32, kMemoryGrow, delta);
      return {};
    }
    // The table's element type decides what table.get pushes and what table.set accepts, so the
    // index is resolved before any operand is popped.
    case 0x25: case 0x26: {
      TRY(table, r.read_u32());
      TRY(elem, module.table_elem_type(table, position));
      if (opcode == 0x25) {
        TRY(index, pop_typed(kI32));
        if (!live()) {
          push_register(elem);
          return {};
        }
        uint16_t a = operand_slot(index.op, index.pos);
        uint16_t d = push_register(elem);
        emit(make_instr(kTableGet, d, a, 0, table), index.pos);
        return {};
      }
      TRY(value, pop_typed(elem));
      TRY(index, pop_typed(kI32));
      if (!live()) return {};
      uint16_t d = operand_slot(index.op, index.pos);
      uint16_t a = operand_slot(value.op, value.pos);
      append(make_instr(kTableSet, d, a, 0, table));
      return {};
    }
    // A null reference becomes a constant operand with payload 0, and no instruction is emitted
    // for it here.
    case 0xD0: {
      TRY(b, r.read_byte());
      if (b != 0x70 && b != 0x6F) return fail((std::string("malformed reference type 0x") + hex2(b)));
      push(Operand{Operand::Constant, b == 0x70 ? kFuncRef : kExternRef, 0, 0});
      return {};
    }
    // Either reference type will do, as will the unknown type, hence the untyped pop. Null is the
    // constant 0, so a 64-bit zero test answers the question; this relies on no real reference,
    // not even one to function 0, being represented as 0.
    case 0xD1: {
      TRY(x, pop_operand());
      if (x.op.type != kUnknown && !is_ref(x.op.type)) return fail("type mismatch: expected a reference");
      unary_op(kI32, kI64Eqz, x);
      return {};
    }
    case 0xD2: {
      TRY(f, r.read_u32());
      // The range check comes first, so is_declared is asked only about indices that exist.
      if (f >= module.func_types.size()) return fail((std::string("unknown function ") + std::to_string(f)));
      if (!module.is_declared(f)) return fail("undeclared function reference");
      uint32_t p = uint32_t(stack.size());
      uint16_t d = push_register(kFuncRef);
      Instr i = make_instr(kRefFunc, d);
      i.set_imm(f);
      emit(i, p);
      return {};
    }
  }
  return fail((std::string("illegal opcode 0x") + hex2(opcode)));
}

Decoded<void> Translator::translate_fc(Reader& r) {
  TRY(sub, r.read_u32());
  if (sub <= 7) {
    // Bit 1 of the sub-opcode selects the source type and values from 4 up give i64. Sub-opcode 6,
    // for example, turns f64 into i64. The addition below needs the eight saturating ops to be
    // numbered consecutively in the same order.
    ValType in = (sub & 2) ? kF64 : kF32;
    ValType out = sub < 4 ? kI32 : kI64;
    TRY(x, pop_typed(in));
    unary_op(out, uint8_t(kI32TruncSatF32S + sub), x);
    return {};
  }
  const std::vector<ValType> three = {kI32, kI32, kI32};
  switch (sub) {
    case 8: {
      TRY(data, r.read_u32());
      TRY_VOID(memory_byte(*this, r));
      TRY_VOID(module.check_memory(position));
      TRY_VOID(module.check_data_index(data, position));
      // The instruction names just the base register, so the three operands must sit in
      // consecutive registers from there on.
      TRY(base, place_args(three));
      Instr i = make_instr(kMemoryInit, base);
      i.set_imm(data);
      append(i);
      return {};
    }
    // Dropping a segment touches no memory and takes no operands, so only the segment index is
    // checked.
    case 9: {
      TRY(data, r.read_u32());
      TRY_VOID(module.check_data_index(data, position));
      Instr i = make_instr(kDataDrop);
      i.set_imm(data);
      append(i);
      return {};
    }
    case 10: case 11: {
      TRY_VOID(memory_byte(*this, r));
      // memory.copy encodes two memory bytes, destination and source, while memory.fill has one.
      if (sub == 10) TRY_VOID(memory_byte(*this, r));
      TRY_VOID(module.check_memory(position));
      TRY(base, place_args(three));
      append(make_instr(sub == 10 ? kMemoryCopy : kMemoryFill, base));
      return {};
    }
    case 12: {
      TRY(elem, r.read_u32());
      TRY(table, r.read_u32());
      TRY(type, module.table_elem_type(table, position));
      if (elem >= module.elems.size()) return fail("unknown elem segment");
      if (module.elems[elem].elem != type) return fail("type mismatch: table.init");
      TRY(base, place_args(three));
      // Two indices are needed at run time: the table travels in the last make_instr argument and
      // the segment in the immediate.
      Instr i = make_instr(kTableInit, base, 0, 0, table);
      i.set_imm(elem);
      append(i);
      return {};
    }
    case 13: {
      TRY(elem, r.read_u32());
      if (elem >= module.elems.size()) return fail("unknown elem segment");
      Instr i = make_instr(kElemDrop);
      i.set_imm(elem);
      append(i);
      return {};
    }
    case 14: {
      TRY(dst, r.read_u32());
      TRY(src, r.read_u32());
      TRY(dt, module.table_elem_type(dst, position));
      TRY(st, module.table_elem_type(src, position));
      if (dt != st) return fail("type mismatch: table.copy");
      TRY(base, place_args(three));
      // The source table goes in the last make_instr argument and the destination in the
      // immediate; swapping them would reverse the copy.
      Instr i = make_instr(kTableCopy, base, 0, 0, src);
      i.set_imm(dst);
      append(i);
      return {};
    }
    case 15: case 16: case 17: {
      TRY(table, r.read_u32());
      TRY(type, module.table_elem_type(table, position));
      if (sub == 16) {
        uint32_t p = uint32_t(stack.size());
        uint16_t d = push_register(kI32);
        Instr i = make_instr(kTableSize, d);
        i.set_imm(table);
        emit(i, p);
        return {};
      }
      // Operand types are listed bottom of the stack first: table.grow takes the initial value and
      // then the count, table.fill the start index, the value and the count.
      std::vector<ValType> args = sub == 15 ? std::vector<ValType>{type, kI32} : std::vector<ValType>{kI32, type, kI32};
      TRY(base, place_args(args));
      Instr i = make_instr(sub == 15 ? kTableGrow : kTableFill, base);
      i.set_imm(table);
      append(i);
      // Pushed once the operands are gone, the result lands where the first of them was, which is
      // the base register given to the instruction.
      if (sub == 15) push_register(kI32);
      return {};
    }
    case 18: case 19: return fail("unsupported 0xfc instruction");
  }
  return fail((std::string("illegal opcode 0xfc ") + std::to_string(sub)));
}

}  // namespace wasm::compile
